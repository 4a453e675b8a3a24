/*
 * Checks that the bundled images and icon font can be read from the resources linked into the
 * binary, and that registering the icon font leaves exactly one copy of the family in a fontconfig
 * configuration. The font test builds a separate FcConfig for each case and counts matching
 * application fonts in it after registration.
 */
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "app/core/resource_paths.h"
#include "app/ui/icon_font.h"

namespace {

TEST(AssetsTest, ResourcesAreCompiledIn) {
  for (const char* path :
       {kivo::resources::kPdfLogo, kivo::resources::kNavigationLogo, kivo::resources::kIconFont}) {
    g_autoptr(GBytes) bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_NE(bytes, nullptr) << path;
    // The bound is only a floor that catches an empty or stub resource; it is not an expected
    // size.
    EXPECT_GT(g_bytes_get_size(bytes), 100u) << path;
  }
  g_autoptr(GBytes) svg =
      g_resources_lookup_data(kivo::resources::kPdfLogo, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  // GBytes data carries no terminating NUL, so the string is built with an explicit length.
  std::string text(static_cast<const char*>(g_bytes_get_data(svg, nullptr)), g_bytes_get_size(svg));
  EXPECT_NE(text.find("<svg"), std::string::npos);

  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) logo =
      gdk_pixbuf_new_from_resource(kivo::resources::kNavigationLogo, &error);
  ASSERT_NE(logo, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(logo), 56);
  EXPECT_EQ(gdk_pixbuf_get_height(logo), 56);
}

// The fonts of the icon family that `config` holds as application fonts.
int addedIconFonts(FcConfig* config) {
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
  int count = 0;
  // Fontconfig returns a null set when no application font was added, which counts as zero.
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // Only the first family name of a pattern is compared. The string belongs to the pattern and
    // must not be freed.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(family)) == "Material Icons")
      ++count;
  }
  return count;
}

// A system without the family gets the bundled font; one that has it keeps
// drawing from its own file, which Pango finds first, and gets no second copy.
TEST(AssetsTest, IconFontIsAddedOnlyWhereTheSystemLacksTheFamily) {
  const struct {
    const char* name;
    bool installed;
    // The count includes the font the case itself adds: 0 + 1 registered without the family, 1 + 0
    // with it. A second copy would give 2.
    int added_after;
  } cases[] = {
      {"without the family", false, 1},
      {"with the family", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FcConfig* config = FcConfigCreate();
    if (c.installed) {
      ASSERT_TRUE(FcConfigAppFontAddFile(
          config, reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/"
                                                   "material-design-icons-iconfont/"
                                                   "MaterialIcons-Regular.ttf")));
    }
    // Success is expected in both cases, also when the family is already there and nothing is
    // added.
    EXPECT_TRUE(kivo::registerIconFont(config));
    EXPECT_EQ(addedIconFonts(config), c.added_after);
    FcConfigDestroy(config);
  }
}

}  // namespace
