/*
 * Finds a session by climbing from a widget through its parents; the nearest scope wins over outer
 * ones.
 */
#include "app/ui/session_scope.h"

#include <utility>

namespace kivo {

SessionScope::SessionScope(std::shared_ptr<Session> session, Gtk::Orientation orientation)
    : Gtk::Box(orientation), session_(std::move(session)) {}

Session* SessionScope::of(Gtk::Widget& widget) {
  for (Gtk::Widget* ancestor = &widget; ancestor != nullptr; ancestor = ancestor->get_parent()) {
    if (auto* scope = dynamic_cast<SessionScope*>(ancestor))
      return scope->session_.get();
  }
  // A widget not yet added to a scope ends here too.
  return nullptr;
}

}  // namespace kivo
