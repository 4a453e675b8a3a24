/*
 * Keeps two top-bar buttons in step with the sign-in state and the screen's current record. The
 * record is not kept here: refresh() and both click handlers ask target_ anew, so a click acts on
 * what is there at that moment. Only a sign-in change triggers refresh() from here; after a change
 * of record the screen has to call it.
 */
#include "app/ui/detail_actions.h"

#include <utility>

#include "app/ui/app_icons.h"

namespace kivo {

DetailActions::DetailActions(runtime::Scaffold& screen, Observable<bool>& loggedIn,
                             CurrentTarget target, DeleteConfirmation::StartDelete startDelete)
    : loggedIn_(loggedIn),
      target_(std::move(target)),
      edit_(icons::kEdit, "Edit"),
      delete_(icons::kDelete, "Delete"),
      deleteConfirmation_(screen, std::move(startDelete)) {
  screen.add_action(edit_);
  screen.add_action(delete_);
  edit_.signal_clicked().connect(sigc::mem_fun(*this, &DetailActions::_onEdit));
  delete_.signal_clicked().connect(sigc::mem_fun(*this, &DetailActions::_onDelete));
  loggedInChanged_ =
      loggedIn_.signal_changed().connect(sigc::mem_fun(*this, &DetailActions::refresh));
}

DetailActions::~DetailActions() {
  loggedInChanged_.disconnect();
}

void DetailActions::refresh() {
  // While signed out target_ is not called, and the empty target hides both buttons. A record with
  // deletable false shows Edit alone.
  const std::optional<Target> target = loggedIn_.value() ? target_() : std::optional<Target>();
  edit_.set_visible(target.has_value());
  delete_.set_visible(target && target->deletable);
}

void DetailActions::_onEdit() {
  if (target_())
    editPressed_.emit();
}

void DetailActions::_onDelete() {
  if (const std::optional<Target> target = target_(); target && target->deletable)
    deleteConfirmation_.open(target->name);
}

}  // namespace kivo
