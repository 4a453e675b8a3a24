#include "plugins/printing/document_fonts.h"

#include <fontconfig/fontconfig.h>
#include <libsoup/soup.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <array>
#include <string_view>

namespace kivo::printing {
namespace {

constexpr guint kTimeLimitSeconds = 20;
// Both fonts are well under a megabyte; a stylesheet is a few hundred bytes.
constexpr std::size_t kMaxStylesheetBytes = 64 * 1024;
constexpr std::size_t kMaxFontBytes = 16 * 1024 * 1024;

// Debian's synthetic emboldening: the title asks for bold, and the document
// has only the medium face.
constexpr const char* kSyntheticBold = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>)";

bool isWebAddress(const char* address) {
  g_autofree char* scheme = g_uri_parse_scheme(address);
  return scheme != nullptr &&
         (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0);
}

// The body of a GET, at most `limit` bytes; nothing on any failure.
std::optional<std::string> fetch(SoupSession* session, const std::string& address,
                                 std::size_t limit, GCancellable* cancellable,
                                 std::string& failure) {
  g_autoptr(SoupMessage) message = soup_message_new(SOUP_METHOD_GET, address.c_str());
  if (message == nullptr) {
    failure = "Not a web address: " + address;
    return std::nullopt;
  }
  g_autoptr(GError) error = nullptr;
  g_autoptr(GInputStream) stream = soup_session_send(session, message, cancellable, &error);
  if (stream == nullptr) {
    failure = error->message;
    return std::nullopt;
  }
  if (soup_message_get_status(message) != SOUP_STATUS_OK) {
    failure = "Error " + std::to_string(soup_message_get_status(message));
    return std::nullopt;
  }
  std::string body;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const gssize read =
        g_input_stream_read(stream, buffer.data(), buffer.size(), cancellable, &error);
    if (read < 0) {
      failure = error->message;
      return std::nullopt;
    }
    if (read == 0)
      return body;
    if (body.size() + static_cast<std::size_t>(read) > limit) {
      failure = "The reply from " + address + " is too large";
      return std::nullopt;
    }
    body.append(buffer.data(), static_cast<std::size_t>(read));
  }
}

std::optional<std::string> fetchFamily(SoupSession* session, const std::string& service,
                                       const char* familyQuery, const PrivateFolder& folder,
                                       const char* fileName, GCancellable* cancellable,
                                       std::string& failure) {
  const std::string stylesheetAddress = service + "/css2?family=" + familyQuery;
  auto stylesheet = fetch(session, stylesheetAddress, kMaxStylesheetBytes, cancellable, failure);
  if (!stylesheet)
    return std::nullopt;
  auto address = fontFileAddress(*stylesheet, stylesheetAddress);
  if (!address) {
    failure = "The font service names no font file";
    return std::nullopt;
  }
  auto font = fetch(session, *address, kMaxFontBytes, cancellable, failure);
  if (!font)
    return std::nullopt;
  auto file = PendingFile::create(folder, fileName, failure);
  if (!file || !file->write(*font, failure))
    return std::nullopt;
  return file->commit(failure);
}

std::optional<std::string> installedFile(const char* family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, static_cast<int>(FcWeightFromOpenType(weight)));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::optional<std::string> path;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && !path; ++i) {
    FcChar8* file = nullptr;
    // Fontconfig lists web formats (woff, woff2) too; cairo embeds only
    // TrueType and OpenType outlines.
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        (g_str_has_suffix(reinterpret_cast<char*>(file), ".ttf") ||
         g_str_has_suffix(reinterpret_cast<char*>(file), ".otf")))
      path = reinterpret_cast<char*>(file);
  }
  if (fonts != nullptr)
    FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace

std::optional<std::string> fontFileAddress(const std::string& stylesheet, const std::string& base) {
  std::optional<std::string> untyped;
  for (std::size_t at = stylesheet.find("url("); at != std::string::npos;
       at = stylesheet.find("url(", at + 1)) {
    const std::size_t start = at + 4;
    const std::size_t end = stylesheet.find(')', start);
    if (end == std::string::npos)
      break;
    std::string address = stylesheet.substr(start, end - start);
    if (address.size() >= 2 && (address.front() == '\'' || address.front() == '"') &&
        address.back() == address.front())
      address = address.substr(1, address.size() - 2);
    g_autofree char* resolved =
        g_uri_resolve_relative(base.c_str(), address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (resolved == nullptr || !isWebAddress(resolved))
      continue;
    // What follows up to the end of this source: its format, if named.
    const std::string_view rest =
        std::string_view(stylesheet).substr(end, stylesheet.find_first_of(",;}", end) - end);
    if (rest.find("truetype") != std::string_view::npos ||
        rest.find("opentype") != std::string_view::npos)
      return std::string(resolved);
    if (!untyped && rest.find("format") == std::string_view::npos &&
        (g_str_has_suffix(address.c_str(), ".ttf") || g_str_has_suffix(address.c_str(), ".otf")))
      untyped = resolved;
  }
  return untyped;
}

std::optional<DocumentFontFiles> fetchDocumentFonts(const std::string& service,
                                                    const PrivateFolder& folder,
                                                    GCancellable* cancellable,
                                                    std::string& failure) {
  if (!isWebAddress(service.c_str())) {
    failure = "No font service";
    return std::nullopt;
  }
  g_autoptr(SoupSession) session =
      soup_session_new_with_options("timeout", kTimeLimitSeconds, "idle-timeout", 0, nullptr);
  auto text = fetchFamily(session, service, "Noto+Sans+Display:wght@500", folder,
                          "NotoSansDisplay-Medium.ttf", cancellable, failure);
  if (!text)
    return std::nullopt;
  auto icons = fetchFamily(session, service, "Material+Icons", folder, "MaterialIcons-Regular.ttf",
                           cancellable, failure);
  if (!icons)
    return std::nullopt;
  return DocumentFontFiles{*text, *icons};
}

std::optional<DocumentFontFiles> installedDocumentFonts(std::string& failure) {
  auto text = installedFile(kTextFamily, kTextWeight);
  auto icons = installedFile(kIconFamily, kIconWeight);
  if (!text || !icons) {
    failure = std::string("The fonts ") + (text ? "" : "Noto Sans Display Medium") +
              (!text && !icons ? " and " : "") + (icons ? "" : "Material Icons") +
              (!text && !icons ? " are" : " is") + " neither available nor installed";
    return std::nullopt;
  }
  return DocumentFontFiles{*text, *icons};
}

PangoFontMap* newDocumentFontMap(const DocumentFontFiles& files, std::string& failure) {
  FcConfig* config = FcConfigCreate();
  for (const std::string* file : {&files.text, &files.icons}) {
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file->c_str()))) {
      FcConfigDestroy(config);
      failure = "Not a font file: " + *file;
      return nullptr;
    }
  }
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSyntheticBold), FcTrue);
  PangoFontMap* fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
  FcConfigDestroy(config);  // the font map holds its own reference
  return fontMap;
}

}  // namespace kivo::printing
