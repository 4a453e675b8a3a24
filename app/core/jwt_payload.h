#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The "username" member of a JSON Web Token's payload. The signature is not checked:
// the name is only shown back to the user who signed in. Nothing when the token has
// no payload part, the part is not base64url, the payload is not a JSON object, or
// its "username" is not a text.
std::optional<std::string> usernameFromJwt(std::string_view token);

}  // namespace kivo
