#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace kivo::runtime {

// The corners of a message bar: 4 px (style class "message-bar"), or 10 px
// (with the class "rounded" added).
enum class MessageShape { standard, rounded };

// A transient message floating at the bottom of the window: a fixed width given
// per message, its text wrapped inside. OverlayLayer decides when it shows.
class MessageBar : public Gtk::Box {
 public:
  static constexpr int kBottomMargin = 10;

  MessageBar(const Glib::ustring& text, int width, MessageShape shape = MessageShape::standard);

  [[nodiscard]] Glib::ustring text() const { return label_.get_text(); }

 private:
  Gtk::Label label_;
};

}  // namespace kivo::runtime
