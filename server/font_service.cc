/*
 * Answers two kinds of request from fonts installed on the machine: a stylesheet naming font
 * faces, and the bytes of one font file. The stylesheet's addresses are built from a family's slug
 * and a weight, and the byte request parses the same two back, so both sides must agree on that
 * form. Both paths find the file through one cache of look-ups, which has no lock, so calls must
 * not overlap. Errors come back as plain-text replies: 400 for a bad stylesheet query, 404
 * elsewhere.
 */
#include "server/font_service.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/text/installed_font.h"

namespace kivo::server {
namespace {

struct Family {
  std::string_view name;
  std::string_view slug;
};

// The names must stay string literals: familyByName may compare beyond a name's length and stops
// at its terminating NUL.
constexpr std::array<Family, 2> kFamilies = {
    Family{"Noto Sans Display", "notosansdisplay"},
    Family{"Material Icons", "materialicons"},
};

const Family* familyByName(std::string_view name) {
  for (const auto& family : kFamilies) {
    // The comparison covers only the requested length, so "Noto" passes it; the size check then
    // turns such prefixes, and an empty name, away.
    if (g_ascii_strncasecmp(family.name.data(), name.data(), name.size()) == 0 &&
        family.name.size() == name.size()) {
      return &family;
    }
  }
  return nullptr;
}

const Family* familyBySlug(std::string_view slug) {
  for (const auto& family : kFamilies) {
    if (family.slug == slug) {
      return &family;
    }
  }
  return nullptr;
}

std::optional<int> parseWeight(std::string_view text) {
  int weight = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), weight);
  // The whole text must be the number, so "500x" fails, as does 450. Nine weights remain, which
  // bounds the look-up cache.
  if (error != std::errc() || end != text.data() + text.size() || weight < 100 || weight > 900 ||
      weight % 100 != 0) {
    return std::nullopt;
  }
  return weight;
}

// The installed file of exactly this family and weight (no substitution, so
// a missing font is reported instead of replaced), looked up once:
// fontconfig's look-up takes a while and runs on the main loop.
std::optional<std::string> fontFile(FontFiles& files, const Family& family, int weight) {
  auto key = std::make_pair(std::string(family.name), weight);
  if (auto it = files.find(key); it != files.end()) {
    return it->second;
  }
  // A missing font is stored as well, so one installed later is not found while this cache lives.
  return files[key] = text::installedFontFile(key.first, weight);
}

// The font files' addresses, relative to the stylesheet's own: the request's
// Host header is the client's to choose and must not pick where fonts come from.
constexpr const char* kFontFolder = "s/";

bool isOpenType(const std::string& path) {
  return g_str_has_suffix(path.c_str(), ".otf");
}

struct Face {
  const Family* family;
  int weight;
  std::string file;
};

// One "family" parameter: "Name" or "Name:wght@500" or "Name:wght@400;500".
// A family comes once and each of its weights once, so a request names at
// most a few faces, whatever its length.
std::optional<std::string> addFaces(FontFiles& files, std::string_view spec,
                                    std::vector<Face>& faces) {
  // Returns the error text, or nothing on success. Without a colon, substr takes the whole spec as
  // the name.
  auto colon = spec.find(':');
  auto* family = familyByName(spec.substr(0, colon));
  if (family == nullptr) {
    return "Font family not available: " + std::string(spec.substr(0, colon));
  }
  // Comparing pointers is enough, since each one points into kFamilies.
  if (std::any_of(faces.begin(), faces.end(),
                  [&](const Face& face) { return face.family == family; })) {
    return "Font family asked for twice: " + std::string(family->name);
  }
  std::vector<int> weights;
  if (colon == std::string_view::npos) {
    weights.push_back(400);
  } else {
    auto axes = spec.substr(colon + 1);
    if (!axes.starts_with("wght@")) {
      return std::string("Only the wght axis is offered");
    }
    axes.remove_prefix(5);
    while (!axes.empty()) {
      // The last weight has no semicolon after it, so its end is the end of the text.
      auto semicolon = std::min(axes.find(';'), axes.size());
      auto weight = parseWeight(axes.substr(0, semicolon));
      if (!weight) {
        return std::string("Invalid weight");
      }
      if (std::find(weights.begin(), weights.end(), *weight) != weights.end()) {
        return std::string("Weight asked for twice");
      }
      weights.push_back(*weight);
      // With "400;500" the first round removes 4 characters and leaves "500"; the second is capped
      // at 3, as removing more than is left is undefined.
      axes.remove_prefix(std::min(semicolon + 1, axes.size()));
    }
  }
  for (int weight : weights) {
    auto file = fontFile(files, *family, weight);
    if (!file) {
      return "Font not installed: " + std::string(family->name) + " " + std::to_string(weight);
    }
    // Faces added before a later weight fails stay in the list; the caller drops them all on an
    // error.
    faces.push_back({family, weight, *file});
  }
  return std::nullopt;
}

ApiReply stylesheet(FontFiles& files, const std::string& query) {
  std::vector<Face> faces;
  GUriParamsIter iter;
  g_uri_params_iter_init(&iter, query.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM);
  gchar* key = nullptr;
  gchar* value = nullptr;
  std::optional<std::string> error;
  // The error is tested first, so no further key and value are allocated once one is set. Freeing
  // them each round is fine because faces and errors keep no view into them.
  while (!error && g_uri_params_iter_next(&iter, &key, &value, nullptr)) {
    if (g_strcmp0(key, "family") == 0) {
      error = addFaces(files, value, faces);
    }
    g_free(key);
    g_free(value);
  }
  if (error) {
    return textReply(400, *error);
  }
  if (faces.empty()) {
    return textReply(400, "Missing font family");
  }
  std::string css;
  for (const auto& face : faces) {
    auto extension = isOpenType(face.file) ? "otf" : "ttf";
    auto format = isOpenType(face.file) ? "opentype" : "truetype";
    css += "@font-face {\n  font-family: '" + std::string(face.family->name) +
           "';\n  font-style: normal;\n  font-weight: " + std::to_string(face.weight) +
           ";\n  src: url(" + kFontFolder + std::string(face.family->slug) + "/" +
           std::to_string(face.weight) + "." + extension + ") format('" + format + "');\n}\n";
  }
  return {200, "text/css; charset=utf-8", css};
}

// "/s/{slug}/{weight}.{ttf|otf}"
ApiReply fontBytes(FontFiles& files, std::string_view path) {
  auto slash = path.find('/');
  auto dot = path.rfind('.');
  // A dot before the slash would make the length of the weight text below wrap around. In
  // "notosansdisplay/500.ttf" the slash is at 15 and the dot at 19, giving the 3 characters "500".
  if (slash == std::string_view::npos || dot == std::string_view::npos || dot < slash) {
    return textReply(404, "Not found");
  }
  auto* family = familyBySlug(path.substr(0, slash));
  auto weight = parseWeight(path.substr(slash + 1, dot - slash - 1));
  // Looked up only when both parts are valid, so unknown names add nothing to the cache. The
  // request's text never becomes part of a file path.
  auto file = family != nullptr && weight ? fontFile(files, *family, *weight) : std::nullopt;
  // The extension must fit the installed file: asking for ".ttf" when an ".otf" is installed gives
  // 404.
  if (!file || path.substr(dot + 1) != (isOpenType(*file) ? "otf" : "ttf")) {
    return textReply(404, "Not found");
  }
  gchar* contents = nullptr;
  gsize length = 0;
  // The path may come from an earlier look-up, so the file can have gone since.
  if (!g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
    return textReply(404, "Not found");
  }
  // Copied by length, since font data contains zero bytes.
  ApiReply reply{200, isOpenType(*file) ? "font/otf" : "font/ttf", std::string(contents, length)};
  g_free(contents);
  return reply;
}

}  // namespace

ApiReply FontService::handle(const std::string& path, const std::string& query) {
  if (path == "/css2") {
    return stylesheet(files_, query);
  }
  if (path.starts_with("/s/")) {
    return fontBytes(files_, std::string_view(path).substr(3));
  }
  return textReply(404, "Not found");
}

}  // namespace kivo::server
