#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "runtime/net/gobject_ptr.h"
#include "runtime/toolkit/announcer.h"
#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/message_bar.h"
#include "runtime/toolkit/window_key_hook.h"

namespace kivo::runtime {

// The top layer of a window's content: shows modal dialogs over a barrier and
// floating message bars at the bottom, above whatever the main child shows.
//
// While a dialog is open it sees every key first: Escape closes the top dialog,
// Tab and the arrow keys move the focus only among the dialog's widgets, and
// no key reaches the screens under the barrier.
class OverlayLayer : public Gtk::Overlay {
 public:
  static constexpr std::chrono::milliseconds kMessageDuration{4000};

  OverlayLayer();
  ~OverlayLayer() override;

  // The layer that holds `widget`, or null.
  static OverlayLayer* of(Gtk::Widget& widget);

  // Shows `dialog` over a barrier and moves the keyboard focus into it.
  Dialog& present(std::unique_ptr<Dialog> dialog);
  [[nodiscard]] Dialog* top_dialog() const;

  // Queues a message bar `width` logical pixels wide; bars are shown one after
  // another, each for the message duration.
  void show_message(const Glib::ustring& text, int width,
                    MessageShape shape = MessageShape::standard);
  // Has screen readers say `text`, shown nowhere (see Announcer).
  void announce(const Glib::ustring& text) { announcer_.announce(text); }
  // The bar on screen now, or null.
  [[nodiscard]] MessageBar* current_message() const { return message_.get(); }
  [[nodiscard]] std::size_t queued_messages() const { return pending_.size(); }
  // For tests: how long each bar stays.
  void set_message_duration(std::chrono::milliseconds duration) { message_duration_ = duration; }

 private:
  friend class Dialog;
  struct Shown {
    std::unique_ptr<Gtk::EventBox> barrier;
    std::unique_ptr<Dialog> dialog;
    // What had the keyboard focus before the dialog, to get it back after. A
    // reference of our own: the widget may be destroyed while the dialog shows.
    GObjectPtr<GtkWidget> focus_before;
  };
  struct PendingMessage {
    Glib::ustring text;
    int width;
    MessageShape shape;
  };

  void dismiss(Dialog& dialog);
  static void restore_focus(GtkWidget* widget);
  void show_next_message();
  void keep_messages_on_top();
  bool on_key(GdkEventKey* event);
  void schedule_cleanup();

  Announcer announcer_;
  std::vector<Shown> dialogs_;
  std::unique_ptr<MessageBar> message_;
  std::deque<PendingMessage> pending_;
  std::chrono::milliseconds message_duration_ = kMessageDuration;
  sigc::connection message_timer_;
  // Widgets taken off the layer live until the main loop is idle: a dialog is
  // usually closed from inside one of its own button handlers.
  std::vector<std::unique_ptr<Gtk::Widget>> retired_;
  sigc::connection cleanup_idle_;
  WindowKeyHook keys_;
};

}  // namespace kivo::runtime
