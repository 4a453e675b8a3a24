#include "app/ui/icon_font.h"

#include <gio/gio.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "app/core/resource_paths.h"
#include "runtime/toolkit/icon.h"

namespace kivo {

namespace {

bool hasIconFamily(FcConfig* config) {
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, runtime::kIconFontFamily,
                                      static_cast<char*>(nullptr));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr)
    FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// Fontconfig takes fonts by file name only. An anonymous in-memory file,
// named through /proc, serves the resource's bytes without writing them to
// disk; it stays open for the life of the process, as the font stays in use.
bool addBundledIconFont(FcConfig* config) {
  g_autoptr(GBytes) font =
      g_resources_lookup_data(resources::kIconFont, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (font == nullptr)
    return false;
  int fd = memfd_create("MaterialIcons-Regular.ttf", MFD_CLOEXEC);
  if (fd < 0)
    return false;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(font, &size));
  for (gsize written = 0; written < size;) {
    ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) {
      close(fd);
      return false;
    }
    written += static_cast<gsize>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
    close(fd);
    return false;
  }
  return true;
}

}  // namespace

bool registerIconFont(FcConfig* config) {
  const bool current = config == nullptr;
  if (current)
    config = FcConfigGetCurrent();
  // Where the system has the family installed, Pango draws from the system's
  // file, which it finds before an added one, so adding the bundled copy
  // would only cost start-up time and memory.
  if (hasIconFamily(config))
    return true;
  if (!addBundledIconFont(config))
    return false;
  PangoFontMap* font_map = pango_cairo_font_map_get_default();
  if (current && PANGO_IS_FC_FONT_MAP(font_map))
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(font_map));
  return true;
}

}  // namespace kivo
