#pragma once

#include <gio/gio.h>
#include <pango/pango.h>

#include <optional>
#include <string>
#include <string_view>

#include "plugins/printing/private_folder.h"

namespace kivo::printing {

inline constexpr const char* kTextFamily = "Noto Sans Display";
inline constexpr int kTextWeight = 500;  // Medium
inline constexpr const char* kIconFamily = "Material Icons";
inline constexpr int kIconWeight = 400;

// The font files of one document: where each came from does not matter to
// the layout.
struct DocumentFontFiles {
  std::string text;
  std::string icons;
};

// Fetches the two families from a Google-Fonts-style service at `service`
// ("{service}/css2?family=...", then the font file the stylesheet names) into
// `folder`. Font files come only from the service's own origin (scheme, host and
// port), without redirects, and only a TrueType or OpenType file of the family
// asked for is taken. Blocking: for a worker thread. Nothing when the service
// cannot be reached or does not offer both; `failure` then says why.
std::optional<DocumentFontFiles> fetchDocumentFonts(const std::string& service,
                                                    const PrivateFolder& folder,
                                                    GCancellable* cancellable,
                                                    std::string& failure);

// The same two families installed on this machine, exactly (no look-alike).
std::optional<DocumentFontFiles> installedDocumentFonts(std::string& failure);

// A Pango font map for cairo that knows these two files and no other font,
// so the document looks the same on every machine and nothing is installed
// for the user. Owned by the caller (g_object_unref); one thread at a time.
PangoFontMap* newDocumentFontMap(const DocumentFontFiles& files, std::string& failure);

// Whether `bytes` are a TrueType or OpenType file (not a web format or a
// collection) whose family, as fontconfig names it, is `family`.
bool isFontOfFamily(std::string_view bytes, const char* family);

// The address of the first TrueType or OpenType font file a stylesheet's
// @font-face rules name, resolved against `base`; http and https only.
std::optional<std::string> fontFileAddress(const std::string& stylesheet, const std::string& base);

}  // namespace kivo::printing
