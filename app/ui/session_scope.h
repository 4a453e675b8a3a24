#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "app/core/session.h"

namespace kivo {

// A box whose session is the session of every widget inside it. The root
// screen is one; a test that shows screens without the root screen puts them
// in one. The routes between screens find the session from any widget of the
// screen asking, as they find its navigator.
class SessionScope : public Gtk::Box {
 public:
  explicit SessionScope(std::shared_ptr<Session> session,
                        Gtk::Orientation orientation = Gtk::ORIENTATION_VERTICAL);

  // The session of the scope that holds `widget` (or is it), or null.
  static Session* of(Gtk::Widget& widget);

  [[nodiscard]] Session& session() const { return *session_; }

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace kivo
