#pragma once

#include <glibmm/ustring.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <functional>
#include <optional>

#include "app/core/global_vars.h"
#include "app/ui/delete_confirmation.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/scaffold.h"

namespace kivo {

// The administrator controls at the end of a detail screen's top bar: Edit (a
// pencil), then Delete (a waste bin) with the delete flow behind it. They show
// only while an administrator is signed in and the screen has a record for
// them, and follow a sign-in or sign-out made elsewhere.
//
// Edit is only reported (signal_edit()): the screen's routes open the form.
class DetailActions : public sigc::trackable {
 public:
  // The record the controls act on.
  struct Target {
    // How the delete dialog names it.
    Glib::ustring name;
    // A record that was never stored has nothing to delete.
    bool deletable = true;
  };
  // The screen's record as it is now; none while there is nothing to act on.
  using CurrentTarget = std::function<std::optional<Target>()>;

  // Adds the controls to `screen`'s top bar; `screen` and `loggedIn` (the
  // session's) outlive this object.
  DetailActions(runtime::Scaffold& screen, Observable<bool>& loggedIn, CurrentTarget target,
                DeleteConfirmation::StartDelete startDelete);
  ~DetailActions();
  DetailActions(const DetailActions&) = delete;
  DetailActions& operator=(const DetailActions&) = delete;

  // Shows the controls that the sign-in and the target allow now.
  void refresh();

  [[nodiscard]] runtime::IconButton& editButton() { return edit_; }
  [[nodiscard]] runtime::IconButton& deleteButton() { return delete_; }
  [[nodiscard]] DeleteConfirmation& deleteConfirmation() { return deleteConfirmation_; }

  sigc::signal<void()>& signal_edit() { return editPressed_; }
  // The target was deleted on the server.
  sigc::signal<void()>& signal_deleted() { return deleteConfirmation_.signal_deleted(); }

 private:
  void _onEdit();
  void _onDelete();

  Observable<bool>& loggedIn_;
  CurrentTarget target_;
  runtime::IconButton edit_;
  runtime::IconButton delete_;
  DeleteConfirmation deleteConfirmation_;
  sigc::connection loggedInChanged_;
  sigc::signal<void()> editPressed_;
};

}  // namespace kivo
