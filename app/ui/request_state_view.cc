#include "app/ui/request_state_view.h"

#include <gtkmm/stylecontext.h>

#include <utility>

namespace kivo {

namespace {

constexpr int kCentredErrorMargin = 16;

}  // namespace

RequestStateView::RequestStateView(RequestStateLook look, std::function<void()> retry)
    : look_(look), retry_(std::move(retry)) {
  errorText_.set_line_wrap(true);
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  if (look_.errorStyleClass)
    errorText_.get_style_context()->add_class(look_.errorStyleClass);
  if (look_.centredError) {
    errorText_.set_halign(Gtk::ALIGN_CENTER);
    errorText_.set_valign(Gtk::ALIGN_CENTER);
    errorText_.property_margin() = kCentredErrorMargin;
  }
  messagePanel_.signal_retry().connect(sigc::mem_fun(*this, &RequestStateView::_onRetry));
  // GTK widgets start hidden; shown here, they appear as soon as the screen places one.
  loading_.show();
  messagePanel_.show();
  errorText_.show();
}

Gtk::Widget* RequestStateView::_showMessage(const std::string& text) {
  // News for screen readers, unless the panel is on screen with this text
  // already and this is not the answer to "Retry".
  if (std::exchange(retryAnswerDue_, false) || !messagePanel_.get_mapped() ||
      text != messagePanel_.message().raw())
    messagePanel_.set_message(text);
  return &messagePanel_;
}

Gtk::Widget* RequestStateView::_showError(const Error& error) {
  const Glib::ustring text = look_.errorWording(error);
  if (std::exchange(retryAnswerDue_, false) || !errorText_.get_mapped() ||
      text != errorText_.get_text()) {
    errorText_.set_text(text);
    announcedError_.set(text);
  }
  return &errorText_;
}

void RequestStateView::_onRetry() {
  // A second press while the repeated request runs starts no second request.
  if (!guard_.begin())
    return;
  retryAnswerDue_ = true;
  retry_();
}

}  // namespace kivo
