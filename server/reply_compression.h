#pragma once

#include <string>
#include <string_view>

#include "server/api_reply.h"

namespace kivo::server {

// JSON replies from this size on are also kept gzip-compressed; below it the
// header and the work outweigh what is saved.
inline constexpr std::size_t kCompressFromBytes = 1024;
// zlib's level 6: on the 10,000-business overviews (3.1 and 7.6 MB) it gives
// 11.3 and 8.6 % of the text in 22 and 44 ms; level 9 saves another 5 % of
// that in two and a half times the time, level 1 gives 13.6 and 10.9 %.
inline constexpr int kCompressionLevel = 6;

// Adds the gzip form of a successful JSON reply of kCompressFromBytes or more
// beside its plain body; other replies (logos, which are compressed already,
// errors, short texts) are left as they are.
void addCompressedForm(ApiReply& reply);

// Whether a request's Accept-Encoding (null when absent) takes gzip.
bool acceptsGzip(const char* acceptEncoding);

// `text` in gzip at `level`.
std::string gzipped(std::string_view text, int level);

}  // namespace kivo::server
