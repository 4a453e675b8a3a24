#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>
#include <sigc++/slot.h>

namespace kivo::runtime {

class OverlayLayer;

// The card of an in-window modal dialog: a title, a content widget and a row of
// text buttons at its end. It is shown by OverlayLayer::present, which puts it
// over a barrier; a click on the barrier or Escape closes it like a "Cancel".
class Dialog : public Gtk::Box {
 public:
  enum class AfterAction { close, stay_open };

  explicit Dialog(const Glib::ustring& title);

  // The content sits between the title and the buttons; the caller chooses its
  // width (for example with set_size_request). A managed widget is owned by the dialog.
  void set_content(Gtk::Widget& content);
  // Buttons appear left to right in the order they are added. `action` runs on
  // a click; the dialog then closes unless asked to stay open (a request that
  // decides later whether to close it).
  //
  // The dialog lives in the window's overlay layer and may outlive the screen
  // that opened it, so an action that reaches into a screen or widget is bound
  // to it: sigc::mem_fun(screen, ...) or sigc::track_obj(lambda, screen). Once
  // that object is gone the action does nothing, and the button only closes.
  Gtk::Button& add_button(const Glib::ustring& label, sigc::slot<void()> action = {},
                          AfterAction after = AfterAction::close);

  [[nodiscard]] Glib::ustring title() const { return title_.get_text(); }
  // Closes the dialog; it is destroyed once the main loop is idle. Does
  // nothing when the dialog is not shown.
  void close();
  // Emitted once when the dialog closes, whether by a button, the barrier or Escape.
  sigc::signal<void()>& signal_closed() { return closed_; }

 private:
  friend class OverlayLayer;

  Gtk::Label title_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Widget* content_ = nullptr;
  OverlayLayer* layer_ = nullptr;
  sigc::signal<void()> closed_;
};

}  // namespace kivo::runtime
