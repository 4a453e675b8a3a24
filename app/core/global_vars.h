#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <utility>

namespace kivo {

enum class ThemeMode { system, light, dark };

// A value with a signal emitted after every change to a different value.
template <class T>
class Observable {
 public:
  explicit Observable(T initial = T()) : value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  [[nodiscard]] const T& value() const { return value_; }
  void set(T value) {
    if (value == value_)
      return;
    value_ = std::move(value);
    changed_.emit();
  }
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  T value_;
  sigc::signal<void()> changed_;
};

// The session state that screens read and listen to; the program's Session
// (app/core/session.h) holds the one of the program. UI thread only.
struct GlobalVars {
  explicit GlobalVars(std::string api_address) : apiAddress(std::move(api_address)) {}

  // Base of every server address, without a trailing slash. Never changes.
  const std::string apiAddress;
  // The text the last sign-in attempt returned (a token, or its error text);
  // unset until the first attempt, kept at sign-out.
  Observable<std::optional<std::string>> jwt;
  Observable<bool> loggedIn{false};
  Observable<ThemeMode> themeMode{ThemeMode::system};
};

// The server address: the environment's KIVO_API_ADDRESS when it is set and not
// empty, else the built-in one; trailing slashes removed.
std::string resolveApiAddress(const char* environment_value, const std::string& built_in);

// The built-in server address, trailing slashes removed.
std::string builtInApiAddress();

// Why the program must not talk to `address`, or nothing when it may: the password
// and the token travel in the clear over plain http, so http is only for the
// machine itself (localhost, 127.0.0.0/8, ::1).
std::optional<std::string> apiAddressRefusal(const std::string& address);

}  // namespace kivo
