#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "server/directory_api.h"

namespace kivo::server {

// A small stand-in for a Google-Fonts-style web font service, answered from
// the fonts installed on this machine, so that the PDF export works offline.
// Only the two families the client's datasheet uses are offered. The
// request shapes are described in server/README.md:
//   GET {base}/css2?family=Noto+Sans+Display:wght@500   -> text/css with @font-face
//   GET {base}/s/{family-slug}/{weight}.ttf              -> the font file
// Installed font files by family and weight, as looked up (none: not installed).
using FontFiles = std::map<std::pair<std::string, int>, std::optional<std::string>>;

class FontService {
 public:
  // `path` is below the service's prefix.
  ApiReply handle(const std::string& path, const std::string& query);

 private:
  // Two families of nine weights at most: kept for the process's life.
  FontFiles files_;
};

}  // namespace kivo::server
