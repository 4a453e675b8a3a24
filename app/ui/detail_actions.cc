/*
 * Puts Edit and Delete into a screen's top bar and keeps their visibility in step with the sign-in
 * state. The target callback is asked afresh at each refresh and press, so no record is stored
 * here. The constructor only subscribes to sign-in changes; the screen must call refresh() itself
 * when its record changes.
 */
#include "app/ui/detail_actions.h"

#include <utility>

#include "app/core/global_vars.h"
#include "app/ui/app_icons.h"

namespace kivo {

DetailActions::DetailActions(runtime::Scaffold& screen, CurrentTarget target,
                             DeleteConfirmation::StartDelete startDelete)
    : target_(std::move(target)),
      edit_(icons::kEdit, "Edit"),
      delete_(icons::kDelete, "Delete"),
      deleteConfirmation_(screen, std::move(startDelete)) {
  screen.add_action(edit_);
  screen.add_action(delete_);
  edit_.signal_clicked().connect(sigc::mem_fun(*this, &DetailActions::_onEdit));
  delete_.signal_clicked().connect(sigc::mem_fun(*this, &DetailActions::_onDelete));
  loggedInChanged_ =
      globalVars().loggedIn.signal_changed().connect(sigc::mem_fun(*this, &DetailActions::refresh));
}

DetailActions::~DetailActions() {
  loggedInChanged_.disconnect();
}

void DetailActions::refresh() {
  // The target is asked for only while signed in. One with `deletable` false shows Edit alone; no
  // target hides both.
  const std::optional<Target> target =
      globalVars().loggedIn.value() ? target_() : std::optional<Target>();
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
