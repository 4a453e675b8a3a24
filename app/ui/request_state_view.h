#pragma once

#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "app/core/api_result.h"
#include "app/core/overview_state.h"
#include "runtime/toolkit/announced_message.h"
#include "runtime/toolkit/loading_indicator.h"
#include "runtime/toolkit/message_panel.h"

namespace kivo {

// How a screen shows its load's stand-ins: the words around an unforeseen
// error, the error text's style class (if any), and whether the error text is
// centred in its space with 16 around it.
struct RequestStateLook {
  std::string (*errorWording)(const Error& error);
  const char* errorStyleClass = nullptr;
  bool centredError = true;
};

// What a screen shows in place of its content while its request has no data:
// the loading animation, the server's message over "Retry", or the error text.
// "Retry" asks the screen to repeat the request once; further presses start
// nothing until the screen hands over the repeated request.
class RequestStateView {
 public:
  RequestStateView(RequestStateLook look, std::function<void()> retry);

  // The stand-in for `request` as it is now, its text set; null once it has data.
  template <typename T>
  Gtk::Widget* standIn(const ApiRequest<T>& request) {
    const RequestState state = request.state();
    if (state == RequestState::pending)
      return &loading_;
    if (state == RequestState::message)
      return _showMessage(request.result().message()->text);
    if (state == RequestState::error)
      return _showError(*request.result().error());
    return nullptr;
  }

  // The repeated request has completed and is the screen's own: a later
  // message may be retried again.
  void retryHandedOver() { guard_.release(); }

  [[nodiscard]] runtime::LoadingIndicator& loading() { return loading_; }
  [[nodiscard]] runtime::MessagePanel& messagePanel() { return messagePanel_; }
  [[nodiscard]] Gtk::Label& errorText() { return errorText_; }

 private:
  Gtk::Widget* _showMessage(const std::string& text);
  Gtk::Widget* _showError(const Error& error);
  void _onRetry();

  RequestStateLook look_;
  std::function<void()> retry_;
  RetryGuard guard_;
  // From a press of "Retry" until its answer is shown.
  bool retryAnswerDue_ = false;
  runtime::LoadingIndicator loading_;
  runtime::MessagePanel messagePanel_{""};
  Gtk::Label errorText_;
  // The error text, in place of the screen's content, said like the message panel's.
  runtime::AnnouncedMessage announcedError_{errorText_};
};

}  // namespace kivo
