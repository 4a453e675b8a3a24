/*
 * Checks a new account's name and password and returns the first problem found as text, or
 * nothing. The order of the checks matters: the GLib character functions used for blanks and
 * lengths expect valid UTF-8, so validation comes before them. Emptiness is ruled out first
 * because the blank check reads a first and a last character.
 */
#include "server/account_rules.h"

#include <glib.h>

namespace kivo::server {
namespace {

// Names are limited in bytes and passwords in characters. A name of 40 two-byte letters takes 80
// bytes and is refused.
constexpr std::size_t kMaxUserNameBytes = 64;
constexpr glong kMinPasswordCharacters = 8;

// The characters the sign-in screen trims: GLib's white space plus the
// next-line control and the byte order mark.
bool isTrimmed(gunichar c) {
  return g_unichar_isspace(c) || c == 0x85 || c == 0xFEFF;
}

bool validUtf8(std::string_view text) {
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

// Call only on valid UTF-8 that is not empty.
bool blankAtAnEnd(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  return isTrimmed(g_utf8_get_char(begin)) || isTrimmed(g_utf8_get_char(g_utf8_prev_char(end)));
}

}  // namespace

std::optional<std::string> userNameProblem(std::string_view name) {
  if (name.empty()) {
    return "the user name is empty";
  }
  if (name.size() > kMaxUserNameBytes) {
    return "the user name is longer than " + std::to_string(kMaxUserNameBytes) + " bytes";
  }
  // The bytes are read as unsigned, so those of multi-byte characters (0x80 and up) do not turn
  // negative and pass for control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      return "the user name holds a control character";
    }
  }
  if (!validUtf8(name)) {
    return "the user name is not valid UTF-8";
  }
  if (blankAtAnEnd(name)) {
    return "the user name begins or ends with a blank, which the sign-in screen removes";
  }
  return std::nullopt;
}

std::optional<std::string> passwordProblem(std::string_view password) {
  if (password.empty()) {
    return "empty password refused";
  }
  // GLib's validation fails on a NUL as well; testing for it first gives the more exact message.
  if (password.find('\0') != std::string_view::npos) {
    return "the password holds a NUL character, which a sign-in cannot send";
  }
  if (!validUtf8(password)) {
    return "the password is not valid UTF-8";
  }
  // Counts characters, not bytes: 200 four-byte characters take 800 bytes and still pass.
  if (g_utf8_strlen(password.data(), static_cast<gssize>(password.size())) >
      static_cast<glong>(kMaxSignInCharacters)) {
    return "the password is longer than " + std::to_string(kMaxSignInCharacters) +
           " characters, more than a sign-in may send";
  }
  if (blankAtAnEnd(password)) {
    return "the password begins or ends with a blank, which the sign-in screen removes";
  }
  if (g_utf8_strlen(password.data(), static_cast<gssize>(password.size())) <
      kMinPasswordCharacters) {
    return "the password is shorter than " + std::to_string(kMinPasswordCharacters) + " characters";
  }
  return std::nullopt;
}

}  // namespace kivo::server
