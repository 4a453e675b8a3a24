#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The map search service; the query is appended to it.
inline constexpr std::string_view kMapSearchAddress =
    "https://www.google.com/maps/search/?api=1&query=";

// URIs handed to the desktop. Each gives nothing when the text cannot be made
// into a URI of its kind; then nothing is launched.
//
// A telephone number or e-mail address is data inside the scheme's path: "?"
// and "#" (and every character a URI may not hold there) are escaped, so the
// stored text cannot add a query (a mail body, extra recipients), a fragment
// or a path of its own; in a mail address "," is escaped too, so it cannot
// add recipients. "(555) 555-0101" gives "tel:(555)%20555-0101".
std::optional<std::string> telUri(std::string_view phone);
std::optional<std::string> smsUri(std::string_view phone);
std::optional<std::string> mailtoUri(std::string_view address);
// The search text becomes the query's value: "&", "#", "+", "?" and "=" are
// escaped with the blanks, so a location cannot end or split the query.
std::string mapSearchUri(std::string_view text);
// A stored web address, unchanged but for the characters a URI may not hold
// at all (a blank becomes %20). Only http and https addresses with a host and
// without user information are launched: a stored "file:" or "javascript:"
// address, or "https://bank.example@evil.example", gives nothing.
std::optional<std::string> websiteUri(std::string_view address);

// What the map pin of a business searches for: the location name, a blank and
// the address, or the name alone when there is no address.
std::string businessMapSearchText(const std::string& locationName,
                                  const std::optional<std::string>& locationAddress);

// The dialog's wording for a contact; without a name the number stands in.
std::string contactDialogTitle(const std::optional<std::string>& contactName,
                               std::string_view phone);
std::string contactDialogText(const std::optional<std::string>& contactName,
                              std::string_view phone);

}  // namespace kivo
