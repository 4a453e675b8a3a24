#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kivo {

// A foreseen failure, worded for the user: shown as it stands.
struct Message {
  std::string text;
  friend bool operator==(const Message&, const Message&) = default;
};

// An unforeseen failure (a reply of the wrong shape, a broken secure connection, a
// token that was never set); screens wrap its text in their fallback wording.
struct Error {
  std::string text;
  friend bool operator==(const Error&, const Error&) = default;
};

// What a write operation yields on success.
using Nothing = std::monostate;

// Exactly one of: the operation's data, a message, or an error. Screens tell them
// apart by type.
template <typename T>
class ApiResult {
 public:
  ApiResult(T data) : value_(std::in_place_index<0>, std::move(data)) {}
  ApiResult(Message message) : value_(std::in_place_index<1>, std::move(message)) {}
  ApiResult(Error error) : value_(std::in_place_index<2>, std::move(error)) {}

  [[nodiscard]] const T* data() const { return std::get_if<0>(&value_); }
  [[nodiscard]] T* data() { return std::get_if<0>(&value_); }
  [[nodiscard]] const Message* message() const { return std::get_if<1>(&value_); }
  [[nodiscard]] const Error* error() const { return std::get_if<2>(&value_); }

 private:
  std::variant<T, Message, Error> value_;
};

enum class RequestState { pending, data, message, error };

// A request in flight, shared by the operation and whoever waits for it. It completes
// once, always later than the call that started it (never from inside the call), on
// the main loop. Connect with a sigc::trackable-bound slot so that a screen that is
// gone is not called back.
template <typename T>
class ApiRequest {
 public:
  [[nodiscard]] RequestState state() const {
    if (!result_)
      return RequestState::pending;
    if (result_->data())
      return RequestState::data;
    return result_->message() ? RequestState::message : RequestState::error;
  }

  // Only once completed.
  [[nodiscard]] const ApiResult<T>& result() const { return *result_; }
  [[nodiscard]] ApiResult<T>& result() { return *result_; }

  sigc::signal<void()>& signal_completed() { return completed_; }

  // Called by the operation; also lets a test or a stand-in hand over a result.
  void complete(ApiResult<T> result) {
    result_.emplace(std::move(result));
    completed_.emit();
  }

 private:
  std::optional<ApiResult<T>> result_;
  sigc::signal<void()> completed_;
};

}  // namespace kivo
