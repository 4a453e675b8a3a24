#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

namespace kivo::runtime {

// A transient message floating at the bottom of the window: a fixed width given
// per message, its text wrapped inside. OverlayLayer decides when it shows.
class MessageBar : public Gtk::Box {
 public:
  static constexpr int kDefaultCornerRadius = 4;
  static constexpr int kBottomMargin = 10;

  MessageBar(const Glib::ustring& text, int width, int corner_radius = kDefaultCornerRadius);

  [[nodiscard]] Glib::ustring text() const { return label_.get_text(); }

 private:
  Gtk::Label label_;
  Glib::RefPtr<Gtk::CssProvider> shape_;
};

}  // namespace kivo::runtime
