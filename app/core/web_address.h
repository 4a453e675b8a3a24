#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// `text` with every character but the ASCII letters and digits and -_.!~*'()
// replaced by the percent-encoded bytes of its UTF-8 form: a slash or a colon
// is encoded too, so the result is one segment of a path.
std::string encodeUriComponent(std::string_view text);

// `text` with every character but the ASCII letters and digits and
// !#$&'()*+,-./:;=?@_~ percent-encoded (a space becomes %20), and every "%"
// but those of a valid escape ("%" and two hex digits, kept as they are) as
// %25: an address typed by hand, or a stored one edited, made fit to be stored
// and opened.
std::string encodeFullUri(std::string_view text);

// The stored website for the business form's field text: none when the text
// is only white space; else the text encoded as a full address, with "https://"
// in front unless it starts with a web scheme already.
std::optional<std::string> websiteFromField(std::string_view fieldText);

// The stored link for the listing form's field text: as a website, but only
// an empty text gives none (a text of spaces is encoded and kept).
std::optional<std::string> linkFromField(std::string_view fieldText);

// Where the business form's header loads its logo preview from: the server's
// logo service with the whole website as one path segment.
std::string websiteLogoAddress(std::string_view apiAddress,
                               const std::optional<std::string>& website);

}  // namespace kivo
