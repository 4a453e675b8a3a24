/*
 * Asks fontconfig for the fonts that match a family, weight and upright slant, and returns the
 * first file with an accepted suffix.
 */
#include "runtime/text/installed_font.h"

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace kivo::text {

std::optional<std::string> installedFontFile(const std::string& family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Fontconfig has a weight scale of its own: 400 becomes 80, 700 becomes 200.
  FcPatternAddInteger(pattern, FC_WEIGHT, static_cast<int>(FcWeightFromOpenType(weight)));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::optional<std::string> path;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && !path; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    // `name` points into a pattern that `fonts` owns, so the path is copied before the set is
    // destroyed.
    const std::string_view name(reinterpret_cast<const char*>(file));
    if (name.ends_with(".ttf") || name.ends_with(".otf"))
      path = std::string(name);
  }
  if (fonts != nullptr)
    FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace kivo::text
