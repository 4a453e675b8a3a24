#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <functional>

#include "app/core/api_logic.h"
#include "runtime/toolkit/dialog.h"

namespace kivo {

// The delete flow of a detail screen: the modal "Are You Sure?" dialog with
// "Cancel" and "Yes"; "Yes" starts the delete and keeps the dialog open until
// it completes. Success is reported through signal_deleted(); a message (or
// an unforeseen error) goes to a floating message bar and the dialog stays,
// ready for "Cancel" or another "Yes".
//
// Only one delete runs at a time: "Yes" pressed again while one runs starts
// nothing. The outcome belongs to the screen, not to the dialog: a dialog
// closed while its delete runs still lets a success through, so a record that
// is gone is not left on screen.
class DeleteConfirmation : public sigc::trackable {
 public:
  static constexpr int kMessageWidth = 400;
  using StartDelete = std::function<Request<Nothing>()>;

  // `anchor`: the screen the flow belongs to; it outlives this object.
  DeleteConfirmation(Gtk::Widget& anchor, StartDelete startDelete);
  ~DeleteConfirmation();
  DeleteConfirmation(const DeleteConfirmation&) = delete;
  DeleteConfirmation& operator=(const DeleteConfirmation&) = delete;

  // Shows the dialog asking about `name`; nothing when one is open already.
  void open(const Glib::ustring& name);

  [[nodiscard]] runtime::Dialog* dialog() const { return dialog_; }
  [[nodiscard]] bool running() const { return static_cast<bool>(running_); }

  sigc::signal<void()>& signal_deleted() { return deleted_; }

 private:
  void _onYes();
  void _onCompleted();
  void _onDialogClosed();

  Gtk::Widget& anchor_;
  StartDelete startDelete_;
  runtime::Dialog* dialog_ = nullptr;
  Request<Nothing> running_;
  sigc::connection completed_;
  sigc::connection dialogClosed_;
  sigc::signal<void()> deleted_;
};

}  // namespace kivo
