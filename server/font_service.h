#pragma once

#include <string>

#include "server/directory_api.h"

namespace kivo::server {

// A small stand-in for a Google-Fonts-style web font service, answered from
// the fonts installed on this machine, so that the PDF export works offline.
// Only the two families the client's datasheet uses are offered. The
// request shapes are described in server/README.md:
//   GET {base}/css2?family=Noto+Sans+Display:wght@500   -> text/css with @font-face
//   GET {base}/s/{family-slug}/{weight}.ttf              -> the font file
class FontService {
 public:
  // `path` is below the service's prefix.
  ApiReply handle(const std::string& path, const std::string& query) const;
};

}  // namespace kivo::server
