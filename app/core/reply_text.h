#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/api_result.h"

namespace kivo {

// Turns a reply body into UTF-8 text. `charset` is the charset parameter of the
// reply's content type, if it names one. Without one, JSON's own encoding (UTF-8) is
// taken when the bytes are valid UTF-8, and ISO-8859-1 otherwise, so that a server
// that leaves out the charset still gets its accents through.
// Throws std::runtime_error for an unknown charset or bytes invalid in it.
// UTF-8 bytes are handed back as they are, without a copy: a reply may be
// megabytes long.
std::string decodeReplyText(std::string bytes, std::optional<std::string_view> charset);

// The most characters of a server's text shown to the user: a message bar lays
// out all it is given, and a reply text may be megabytes long.
inline constexpr std::size_t kMaxShownServerCharacters = 300;

// `text` (UTF-8) cut after kMaxShownServerCharacters characters (code points),
// with "…" standing for the rest; as it is when it is no longer.
std::string shownServerText(std::string_view text);

// The words around an unforeseen error that stopped a load: on the overviews,
// the listing form and the datasheet.
std::string loadErrorText(const Error& error);
// The business screen's words for the same, under its top bar.
std::string detailLoadErrorText(const Error& error);

}  // namespace kivo
