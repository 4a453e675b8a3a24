/*
 * Keeps the latest message with a flag that it is still due; a new message and the widget's
 * mapping both try to say it.
 */
#include "runtime/toolkit/announced_message.h"

#include "runtime/toolkit/overlay_layer.h"

namespace kivo::runtime {

AnnouncedMessage::AnnouncedMessage(Gtk::Widget& widget) : widget_(widget) {
  mapped_ = widget_.signal_map().connect(sigc::mem_fun(*this, &AnnouncedMessage::say_if_shown));
}

AnnouncedMessage::~AnnouncedMessage() {
  mapped_.disconnect();
}

void AnnouncedMessage::set(const Glib::ustring& text) {
  text_ = text;
  due_ = true;
  say_if_shown();
}

void AnnouncedMessage::say_if_shown() {
  if (!due_ || !widget_.get_mapped())
    return;
  // Without a layer the message stays due.
  if (auto* layer = OverlayLayer::of(widget_)) {
    layer->announce(text_);
    due_ = false;
  }
}

}  // namespace kivo::runtime
