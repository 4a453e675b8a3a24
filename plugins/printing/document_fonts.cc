/*
 * Obtains the two fonts a document needs and builds a Pango font map holding just those two.
 * Fetching goes through stylesheet, font address, origin check, font body and family check to a
 * file committed under its final name, and the first step to fail ends the whole fetch. Installed
 * copies are the other source; both yield the same pair of paths for newDocumentFontMap. A failure
 * comes back as an empty result, with the reason in a string passed down through the calls.
 */
#include "plugins/printing/document_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <libsoup/soup.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
// These two need the two above first.
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>

#include <chrono>
#include <string_view>

#include "runtime/net/http_fetch.h"
#include "runtime/text/installed_font.h"

namespace kivo::printing {
namespace {

constexpr std::chrono::seconds kTimeLimit{20};
// Both fonts are well under a megabyte; a stylesheet is a few hundred bytes.
constexpr std::size_t kMaxStylesheetBytes = std::size_t{64} * 1024;
constexpr std::size_t kMaxFontBytes = std::size_t{16} * 1024 * 1024;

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

// The body of a GET with status 200, at most `limit` bytes, without following a
// redirect; nothing on any failure, which `failure` then names.
std::optional<std::string> fetch(net::BlockingFetcher& fetcher, const std::string& address,
                                 std::size_t limit, GCancellable* cancellable,
                                 std::string& failure) {
  net::FetchOutcome outcome = fetcher.fetch({.uri = address,
                                             .maxBodyBytes = limit,
                                             .followRedirects = false,
                                             .deadline = kTimeLimit,
                                             .cancellable = cancellable});
  if (auto* reply = std::get_if<net::FetchReply>(&outcome)) {
    if (reply->status == SOUP_STATUS_OK)
      return reply->takeBody();
    failure = "Error " + std::to_string(reply->status) + " from " + address;
  } else if (std::holds_alternative<net::FetchTimedOut>(outcome)) {
    failure = "No answer from " + address + " in time";
  } else if (std::holds_alternative<net::FetchCancelled>(outcome)) {
    failure = "Stopped";
  } else if (auto* socket = std::get_if<net::FetchSocketFailure>(&outcome)) {
    failure = socket->detail;
  } else {
    // FetchFailure is what the branches above leave; std::get throws on anything else, so a new
    // alternative of the outcome needs a branch of its own.
    failure = std::get<net::FetchFailure>(outcome).detail;
  }
  return std::nullopt;
}

// Scheme, host and port: where an address leads.
std::optional<std::string> originOf(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr)
    return std::nullopt;
  g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  const char* host = g_uri_get_host(uri);
  g_autofree char* lowerHost = g_ascii_strdown(host != nullptr ? host : "", -1);
  int port = g_uri_get_port(uri);
  // A missing port becomes the scheme's default, so an https address without a port and the same
  // one with port 443 compare equal.
  if (port < 0)
    port = g_strcmp0(scheme, "https") == 0 ? 443 : 80;
  g_uri_unref(uri);
  return std::string(scheme) + "://" + lowerHost + ":" + std::to_string(port);
}

// `familyQuery` goes into the address as it stands and so must come already encoded, as in
// "Noto+Sans+Display"; `family` is the plain name compared with what the file declares. Nothing is
// written to the folder until the bytes have passed the family check.
std::optional<std::string> fetchFamily(net::BlockingFetcher& fetcher, const std::string& service,
                                       const char* familyQuery, const char* family,
                                       const PrivateFolder& folder, const char* fileName,
                                       GCancellable* cancellable, std::string& failure) {
  const std::string stylesheetAddress = service + "/css2?family=" + familyQuery;
  auto stylesheet = fetch(fetcher, stylesheetAddress, kMaxStylesheetBytes, cancellable, failure);
  if (!stylesheet)
    return std::nullopt;
  auto address = fontFileAddress(*stylesheet, stylesheetAddress);
  if (!address) {
    failure = "The font service names no font file";
    return std::nullopt;
  }
  // The stylesheet may name any address; only the service's own are fetched.
  if (originOf(*address) != originOf(service)) {
    failure = "The font service names a font file elsewhere: " + *address;
    return std::nullopt;
  }
  auto font = fetch(fetcher, *address, kMaxFontBytes, cancellable, failure);
  if (!font)
    return std::nullopt;
  if (!isFontOfFamily(*font, family)) {
    failure = "The font service sent no " + std::string(family) + " font file";
    return std::nullopt;
  }
  // Any return before commit() drops the pending file, so a failed write leaves an earlier font of
  // the same name untouched.
  auto file = PendingFile::create(folder, fileName, failure);
  if (!file || !file->write(*font, failure))
    return std::nullopt;
  return file->commit(failure);
}

}  // namespace

// Scans each url(...) in turn and returns at the first whose format says truetype or opentype.
// With "url(a.woff2) format('woff2'), url(a.ttf) format('truetype')" the first is passed over and
// the second returned. A font source without a format is only remembered, and used when the scan
// finds no typed one.
std::optional<std::string> fontFileAddress(const std::string& stylesheet, const std::string& base) {
  std::optional<std::string> untyped;
  for (std::size_t at = stylesheet.find("url("); at != std::string::npos;
       at = stylesheet.find("url(", at + 1)) {
    const std::size_t start = at + 4;
    const std::size_t end = stylesheet.find(')', start);
    if (end == std::string::npos)
      break;
    std::string address = stylesheet.substr(start, end - start);
    // Quotes go only as a matching pair; the size check keeps a lone quote, which is both front
    // and back, from being cut.
    if (address.size() >= 2 && (address.front() == '\'' || address.front() == '"') &&
        address.back() == address.front())
      address = address.substr(1, address.size() - 2);
    // A relative address such as "/f/a.ttf" resolves to the host of the stylesheet; results with
    // other schemes, such as data:, are passed over.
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

// One fetcher serves both families in turn, text first. If the icons then fail, the result is
// empty although the text font is already committed and stays in the folder.
std::optional<DocumentFontFiles> fetchDocumentFonts(const std::string& service,
                                                    const PrivateFolder& folder,
                                                    GCancellable* cancellable,
                                                    std::string& failure) {
  if (!isWebAddress(service.c_str())) {
    failure = "No font service";
    return std::nullopt;
  }
  net::BlockingFetcher fetcher;
  auto text = fetchFamily(fetcher, service, "Noto+Sans+Display:wght@500", kTextFamily, folder,
                          "NotoSansDisplay-Medium.ttf", cancellable, failure);
  if (!text)
    return std::nullopt;
  auto icons = fetchFamily(fetcher, service, "Material+Icons", kIconFamily, folder,
                           "MaterialIcons-Regular.ttf", cancellable, failure);
  if (!icons)
    return std::nullopt;
  return DocumentFontFiles{*text, *icons};
}

// The signature is checked before FreeType sees the bytes, and input shorter than four bytes fails
// it. The length 4 is spelled out because the first signature begins with a zero byte, where a
// plain C string would end.
bool isFontOfFamily(std::string_view bytes, const char* family) {
  // TrueType ("\0\1\0\0", "true") and OpenType ("OTTO") files; cairo embeds
  // only these, and FreeType would take web formats and collections too.
  const bool sfnt = bytes.starts_with(std::string_view("\0\1\0\0", 4)) ||
                    bytes.starts_with("true") || bytes.starts_with("OTTO");
  if (!sfnt)
    return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    return false;
  bool matches = false;
  FT_Face face = nullptr;
  // The face reads straight from `bytes` without a copy, so it has to be closed while the view is
  // still valid.
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
    // The families fontconfig would list the file under.
    if (FT_IS_SFNT(face)) {
      FcPattern* pattern = FcFreeTypeQueryFace(face, nullptr, 0, nullptr);
      FcChar8* name = nullptr;
      // A face can list several families, for instance one with the style in its name and one
      // without; a match with any is enough. The pattern owns the names, so it is destroyed after
      // the last comparison.
      for (int i = 0; pattern != nullptr && !matches &&
                      FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch;
           ++i)
        matches = g_strcmp0(reinterpret_cast<const char*>(name), family) == 0;
      if (pattern != nullptr)
        FcPatternDestroy(pattern);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return matches;
}

std::optional<DocumentFontFiles> installedDocumentFonts(std::string& failure) {
  auto text = text::installedFontFile(kTextFamily, kTextWeight);
  auto icons = text::installedFontFile(kIconFamily, kIconWeight);
  if (!text || !icons) {
    // Names just the missing fonts; with both gone it reads "The fonts Noto Sans Display Medium
    // and Material Icons are neither available nor installed".
    failure = std::string("The fonts ") + (text ? "" : "Noto Sans Display Medium") +
              (!text && !icons ? " and " : "") + (icons ? "" : "Material Icons") +
              (!text && !icons ? " are" : " is") + " neither available nor installed";
    return std::nullopt;
  }
  return DocumentFontFiles{*text, *icons};
}

// FcConfigCreate gives a configuration without fonts, and these two files are all that is added,
// so Pango has no system font to fall back on. The configuration records paths, so the files must
// stay in place while the map is in use.
PangoFontMap* newDocumentFontMap(const DocumentFontFiles& files, std::string& failure) {
  FcConfig* config = FcConfigCreate();
  for (const std::string* file : {&files.text, &files.icons}) {
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file->c_str()))) {
      FcConfigDestroy(config);
      failure = "Not a font file: " + *file;
      return nullptr;
    }
  }
  // Bold requests are served from the medium face through this rule, which thickens it and sets
  // its weight to bold. It tests weight and not family, so bold icon text is thickened too.
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSyntheticBold), FcTrue);
  PangoFontMap* fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
  FcConfigDestroy(config);  // the font map holds its own reference
  return fontMap;
}

}  // namespace kivo::printing
