/*
 * Gives the UI tests their widget lookups, a window with a navigator under an overlay layer, an
 * in-memory secret store and made-up tokens. The lookups by text or name go through findAll, which
 * gathers matches depth first as borrowed pointers; those for a single widget take the first match
 * or return null. The store's operations pass their work to answer, which runs it on the spot or
 * hands it to the main loop.
 */
#include "tests/home/ui_test_support.h"

#include <atkmm/object.h>
#include <glib.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <utility>

#include "app/main_app.h"
#include "app/ui/app_style.h"
#include "runtime/loop/call_later.h"

namespace kivo::test {

namespace {

// Packs the recursion's state behind one pointer, as gtk_container_forall passes its callback a
// single gpointer. Both members are borrowed and must outlive the walk.
struct Walk {
  const std::function<bool(Gtk::Widget&)>* match;
  std::vector<Gtk::Widget*>* found;
};

void collect(Gtk::Widget& widget, const Walk& walk) {
  // Testing a widget before its children puts a parent ahead of its descendants, so front() in the
  // lookups below is the outermost match on its branch.
  if ((*walk.match)(widget))
    walk.found->push_back(&widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    // Internal children too (a dialog's action row, a button's label).
    gtk_container_forall(
        container->gobj(),
        +[](GtkWidget* child, gpointer data) {
          collect(*Glib::wrap(child), *static_cast<const Walk*>(data));
        },
        const_cast<Walk*>(&walk));
  }
}

}  // namespace

std::vector<Gtk::Widget*> findAll(Gtk::Widget& root,
                                  const std::function<bool(Gtk::Widget&)>& match) {
  std::vector<Gtk::Widget*> found;
  collect(root, Walk{&match, &found});
  return found;
}

std::vector<std::string> shownTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (auto* widget : findAll(root, [](Gtk::Widget& w) {
         return dynamic_cast<Gtk::Label*>(&w) != nullptr && w.get_mapped();
       }))
    texts.push_back(static_cast<Gtk::Label*>(widget)->get_text());
  return texts;
}

runtime::Chip* findChip(Gtk::Widget& root, const Glib::ustring& label) {
  auto found = findAll(root, [&label](Gtk::Widget& w) {
    auto* chip = dynamic_cast<runtime::Chip*>(&w);
    return chip != nullptr && chip->get_label() == label;
  });
  return found.empty() ? nullptr : static_cast<runtime::Chip*>(found.front());
}

Gtk::Button* findButton(Gtk::Widget& root, const Glib::ustring& name) {
  auto found = findAll(root, [&name](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    if (button == nullptr)
      return false;
    if (button->get_label() == name || button->get_accessible()->get_name() == name)
      return true;
    // A button built around its own label widget has no label property to compare, so the child's
    // text is tried last.
    auto* label = dynamic_cast<Gtk::Label*>(button->get_child());
    return label != nullptr && label->get_text() == name;
  });
  return found.empty() ? nullptr : static_cast<Gtk::Button*>(found.front());
}

bool holds(Gtk::Widget& ancestor, Gtk::Widget& widget) {
  // is_ancestor is false for a widget and itself, hence the second test.
  return widget.is_ancestor(ancestor) || &widget == &ancestor;
}

void ScreensWindowTest::SetUp() {
  WindowTest::SetUp();
  theme_ = std::make_unique<runtime::ThemeColours>(Gdk::Screen::get_default());
  theme_->load(runtime::themeCss(lightTheme()));
  installAppStyle(Gdk::Screen::get_default());
  navigator_ = std::make_unique<runtime::Navigator>();
  layer_ = std::make_unique<runtime::OverlayLayer>();
  layer_->add(*navigator_);
  navigator_->push(std::make_unique<runtime::Screen>());
  show(*layer_, width_, height_);
}

void ScreensWindowTest::TearDown() {
  navigator_.reset();
  layer_.reset();
  WindowTest::TearDown();
  // The colours go last, after the widgets that are drawn with them.
  theme_.reset();
}

void MemorySecretStore::store(const std::string& value, std::function<void(bool)> done) {
  // The value is captured by copy because the reply may run after the caller has returned. With
  // Answers::later, password therefore still has its old value right after the call.
  answer([this, value, done] {
    password = value;
    done(true);
  });
}

void MemorySecretStore::lookup(std::function<void(std::optional<std::string>)> done) {
  answer([this, done] { done(password); });
}

void MemorySecretStore::clear(std::function<void(bool)> done) {
  answer([this, done] {
    password.reset();
    done(true);
  });
}

void MemorySecretStore::answer(std::function<void()> reply) const {
  if (answers_ == Answers::later)
    runtime::callLater(std::move(reply));
  else
    reply();
}

std::string tokenWithPayload(const std::string& payloadJson) {
  auto base64url = [](const std::string& text) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string result = encoded;
    g_free(encoded);
    for (char& c : result)
      c = c == '+' ? '-' : c == '/' ? '_' : c;
    // The URL form carries no padding: the 11 bytes of {"sub":"7"} encode to 16 characters ending
    // in one '=', which leaves 15.
    while (!result.empty() && result.back() == '=')
      result.pop_back();
    return result;
  };
  return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payloadJson) + ".c2ln";
}

}  // namespace kivo::test
