/*
 * Drives a Navigator in a real window with simulated keys and clicks, then checks which screen is
 * on top, mapped and focused. The tests show the still empty navigator first and then push
 * ProbeScreens, which count the back requests they get, can refuse them and report their
 * destruction through a flag the test owns. The navigator takes each screen by unique_ptr, so a
 * reference from push() is good only until that screen is popped or replaced. Mapping and focus
 * settle in the main loop, hence the pump() before they are checked.
 */
#include "runtime/toolkit/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include "runtime/toolkit/scaffold.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime::test {
namespace {

// A screen that records what the navigator asks of it and when it is destroyed.
class ProbeScreen : public Scaffold {
 public:
  // The destructor writes through `destroyed`, so the flag must outlive the screen. A test with a
  // local flag removes that screen before it returns, because navigator_ is a fixture member and
  // lives longer than the test's locals.
  explicit ProbeScreen(const Glib::ustring& title, bool* destroyed = nullptr)
      : Scaffold(title), destroyed_(destroyed) {
    set_body(entry);
  }
  ~ProbeScreen() override {
    if (destroyed_ != nullptr)
      *destroyed_ = true;
  }
  // The request is counted before it is answered, so a refused one counts too. Returning false
  // keeps the screen on top.
  bool on_back_requested() override {
    ++back_requests;
    return !refuse;
  }

  Gtk::Entry entry;
  bool refuse = false;
  int back_requests = 0;

 private:
  bool* destroyed_;
};

class NavigatorTest : public WindowTest {
 protected:
  ProbeScreen& push(const Glib::ustring& title, bool* destroyed = nullptr) {
    // The cast holds because push() returns the very screen it was given, which is made here as a
    // ProbeScreen.
    return static_cast<ProbeScreen&>(
        navigator_.push(std::make_unique<ProbeScreen>(title, destroyed)));
  }

  Navigator navigator_;
};

TEST_F(NavigatorTest, PushCoversTheScreenBelowWhichKeepsItsStateUntilShownAgain) {
  show(navigator_);
  auto& home = push("Home");
  home.entry.set_text("typed before leaving");
  bool detail_destroyed = false;
  auto& detail = push("Detail", &detail_destroyed);
  pump();

  EXPECT_EQ(navigator_.depth(), 2u);
  EXPECT_EQ(navigator_.top(), &detail);
  EXPECT_TRUE(detail.get_mapped());
  EXPECT_FALSE(home.get_mapped());

  EXPECT_TRUE(navigator_.pop());
  pump();
  EXPECT_EQ(navigator_.top(), &home);
  EXPECT_TRUE(home.get_mapped());
  EXPECT_EQ(home.entry.get_text(), "typed before leaving");
  EXPECT_TRUE(detail_destroyed);
}

TEST_F(NavigatorTest, ReplaceSwapsOnlyTheTopScreen) {
  show(navigator_);
  auto& home = push("Home");
  bool form_destroyed = false;
  push("Form", &form_destroyed);
  auto& fresh =
      static_cast<ProbeScreen&>(navigator_.replace(std::make_unique<ProbeScreen>("Fresh")));
  pump();

  EXPECT_TRUE(form_destroyed);
  EXPECT_EQ(navigator_.depth(), 2u);
  EXPECT_EQ(navigator_.top(), &fresh);
  // Going back from the replacement lands on Home, which shows that the swap left the screen below
  // alone.
  EXPECT_TRUE(navigator_.back());
  EXPECT_EQ(navigator_.top(), &home);
}

TEST_F(NavigatorTest, TheRootScreenStays) {
  show(navigator_);
  auto& home = push("Home");
  EXPECT_FALSE(navigator_.back());
  EXPECT_FALSE(navigator_.pop());
  press_key(*window_, GDK_KEY_Escape);
  EXPECT_EQ(navigator_.top(), &home);
  // Zero requests after back(), pop() and Escape: with nothing below it, the root screen is not
  // even asked.
  EXPECT_EQ(home.back_requests, 0);
}

TEST_F(NavigatorTest, GoingBackGivesTheFocusBackToTheControlThatOpenedTheScreen) {
  show(navigator_);
  auto& home = push("Home");
  Gtk::Button open("Open");
  home.add_action(open);
  // The show_all() in show() ran before this button was added, so it is shown on its own; a hidden
  // button could not take the focus.
  open.show();
  pump();
  open.grab_focus();
  auto& detail = push("Detail");
  pump();
  // An ASSERT, since the next line dereferences the focus widget.
  ASSERT_NE(window_->get_focus(), nullptr);
  EXPECT_TRUE(window_->get_focus()->is_ancestor(detail));
  press_key(*window_, GDK_KEY_Escape);
  pump();
  EXPECT_EQ(navigator_.top(), &home);
  EXPECT_TRUE(open.is_focus());
}

struct BackKey {
  const char* name;
  guint keyval;
  GdkModifierType modifiers;
  bool goes_back;
};

// GoogleTest finds this by argument-dependent lookup and prints the key's name in a failure, not
// the bytes of the struct.
void PrintTo(const BackKey& key, std::ostream* out) {
  *out << key.name;
}

class NavigatorKeyTest : public NavigatorTest, public ::testing::WithParamInterface<BackKey> {};

TEST_P(NavigatorKeyTest, BackKeysAskTheTopScreenWhichMayRefuse) {
  const BackKey& key = GetParam();
  show(navigator_);
  auto& home = push("Home");
  auto& form = push("Form");

  // Each key is pressed twice, first against a refusing screen and then a willing one. Escape
  // gives one request with Form still on top, then Home; a plain Left gives no request and leaves
  // Form there both times.
  form.refuse = true;
  press_key(*window_, key.keyval, key.modifiers);
  EXPECT_EQ(navigator_.top(), &form);
  EXPECT_EQ(form.back_requests, key.goes_back ? 1 : 0);

  form.refuse = false;
  press_key(*window_, key.keyval, key.modifiers);
  EXPECT_EQ(navigator_.top(), key.goes_back ? &home : &form);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NavigatorKeyTest,
    ::testing::Values(BackKey{"Escape", GDK_KEY_Escape, GdkModifierType(0), true},
                      BackKey{"AltLeft", GDK_KEY_Left, GDK_MOD1_MASK, true},
                      BackKey{"AltKeypadLeft", GDK_KEY_KP_Left, GDK_MOD1_MASK, true},
                      BackKey{"PlainLeft", GDK_KEY_Left, GdkModifierType(0), false},
                      BackKey{"CtrlEscape", GDK_KEY_Escape, GDK_CONTROL_MASK, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigatorTest, BackControlShowsOnlyWithAScreenBelowAndGoesBackWhenClicked) {
  show(navigator_);
  auto& home = push("Home");
  pump();
  EXPECT_FALSE(home.back_button().get_visible());

  bool form_destroyed = false;
  auto& form = push("Form", &form_destroyed);
  pump();
  ASSERT_TRUE(form.back_button().get_visible());
  EXPECT_EQ(form.back_button().get_tooltip_text(), "Back");

  form.refuse = true;
  click(form.back_button());
  // The button asks the screen just as the keys do, so a refusal holds for it too.
  EXPECT_EQ(navigator_.top(), &form);

  form.refuse = false;
  // The click handler removes the screen that holds the button.
  click(form.back_button());
  EXPECT_EQ(navigator_.top(), &home);
  EXPECT_TRUE(form_destroyed);
  EXPECT_FALSE(home.back_button().get_visible());
}

TEST_F(NavigatorTest, AScreenForTypingOpensInItsBodyWithTheBackControlFirstInTabOrder) {
  show(navigator_);
  push("Home");
  auto& probe = push("Detail");
  pump();
  EXPECT_TRUE(probe.back_button().has_focus()) << "other screens open on their first control";

  auto typing = std::make_unique<ProbeScreen>("Sign in");
  // Set before the push, so that the choice is in place when the screen opens and the focus is
  // given.
  typing->set_opens_in_body(true);
  auto& form = static_cast<ProbeScreen&>(navigator_.push(std::move(typing)));
  pump();
  EXPECT_TRUE(form.entry.has_focus());
  press_key(*window_, GDK_KEY_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(form.back_button().has_focus());
  press_key(*window_, GDK_KEY_Tab);
  EXPECT_TRUE(form.entry.has_focus());
}

TEST_F(NavigatorTest, FindsTheNavigatorFromAWidgetInsideAScreen) {
  show(navigator_);
  auto& home = push("Home");
  EXPECT_EQ(Navigator::of(home.entry), &navigator_);
  EXPECT_EQ(home.navigator(), &navigator_);
  // An entry in no container has no navigator above it, so the lookup ends in null.
  Gtk::Entry loose;
  EXPECT_EQ(Navigator::of(loose), nullptr);
}

}  // namespace
}  // namespace kivo::runtime::test
