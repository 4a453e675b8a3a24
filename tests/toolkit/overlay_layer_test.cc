/*
 * Runs dialogs and message bars on a layer that wraps a navigator, and checks what reaches the
 * screens below. The fixture stacks two screens, presents a dialog on request and counts button
 * presses and closings. The tests then click, type or let time pass, and compare those counts with
 * the layer's top dialog and the navigator's depth. Tests that need the button of the lower screen
 * pop the upper one first.
 */
#include "runtime/toolkit/overlay_layer.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <map>
#include <string>

#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/scaffold.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime::test {
namespace {

using namespace std::chrono_literals;

class OverlayLayerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    layer_.add(navigator_);
    auto screen = std::make_unique<Scaffold>("Home");
    // The screen owns this managed button, so `under_` stays valid as long as "Home" remains the
    // root.
    under_ = Gtk::make_managed<Gtk::Button>("Under the barrier");
    under_->signal_clicked().connect([this] { ++under_clicks_; });
    screen->set_body(*under_);
    navigator_.push(std::move(screen));
    // A second screen gives "back" something to do: a key that slips past a dialog shows as a
    // depth of 1 instead of 2.
    navigator_.push(std::make_unique<Scaffold>("Detail"));
    show(layer_);
  }

  // A dialog with "Cancel" and "Apply"; "Apply" counts its presses.
  Dialog& present_filter_dialog() {
    auto dialog = std::make_unique<Dialog>("Filter Options");
    auto* content = Gtk::make_managed<Gtk::Label>("Choose the types to show.");
    content->set_size_request(400, -1);
    dialog->set_content(*content);
    // The dialog holds both buttons, so the tests use these pointers only while it is open.
    cancel_ = &dialog->add_button("Cancel");
    apply_ = &dialog->add_button("Apply", [this] { ++applied_; });
    Dialog& shown = layer_.present(std::move(dialog));
    shown.signal_closed().connect([this] { ++closed_; });
    pump();
    return shown;
  }

  Gtk::Widget* focus() { return window_->get_focus(); }

  OverlayLayer layer_;
  Navigator navigator_;
  Gtk::Button* under_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Button* apply_ = nullptr;
  int under_clicks_ = 0;
  int applied_ = 0;
  int closed_ = 0;
};

TEST_F(OverlayLayerTest, AClickOnTheBarrierCancelsAndReachesNothingBelow) {
  // Uncovers "Home", whose button is to lie under the barrier.
  navigator_.pop();
  pump();
  present_filter_dialog();
  // The top-left corner is barrier, and the button of the screen lies below it.
  click_at(layer_, 5, 70);

  EXPECT_EQ(layer_.top_dialog(), nullptr);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(applied_, 0);
  EXPECT_EQ(under_clicks_, 0);
  // With the dialog gone, the same spot reaches the screen again.
  click_at(layer_, 5, 70);
  // Also proves that the spot does hit the button, without which the 0 above would mean little.
  EXPECT_EQ(under_clicks_, 1);
}

TEST_F(OverlayLayerTest, AClickInsideTheCardKeepsTheDialog) {
  Dialog& dialog = present_filter_dialog();
  click_at(dialog, 30, 30);
  EXPECT_EQ(layer_.top_dialog(), &dialog);
  EXPECT_EQ(closed_, 0);
}

TEST_F(OverlayLayerTest, ButtonsRunTheirActionAndCloseUnlessAskedToStay) {
  Dialog& dialog = present_filter_dialog();
  int deletes = 0;
  auto& yes = dialog.add_button(
      "Yes", [&] { ++deletes; }, Dialog::AfterAction::stay_open);
  // The new button needs an allocation before click() can work out its centre.
  pump();
  click(yes);
  click(yes);
  // A second press counts only if the first left the dialog open. No closing was signalled either,
  // as `closed_` is just 1 after "Apply" below.
  EXPECT_EQ(deletes, 2);
  EXPECT_EQ(layer_.top_dialog(), &dialog);

  click(*apply_);
  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(layer_.top_dialog(), nullptr);
}

TEST_F(OverlayLayerTest, EscapeClosesTheDialogAndNoKeyReachesTheScreensBelow) {
  present_filter_dialog();
  // Alt+Left is a back key when no dialog is open.
  press_key(*window_, GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_NE(layer_.top_dialog(), nullptr);
  EXPECT_EQ(navigator_.depth(), 2u);

  press_key(*window_, GDK_KEY_Escape);
  EXPECT_EQ(layer_.top_dialog(), nullptr);
  EXPECT_EQ(closed_, 1);
  // One Escape does one thing: it closes the dialog and must not also pop a screen.
  EXPECT_EQ(navigator_.depth(), 2u);

  // Without a dialog, Escape goes back again.
  press_key(*window_, GDK_KEY_Escape);
  EXPECT_EQ(navigator_.depth(), 1u);
}

TEST_F(OverlayLayerTest, KeyboardFocusCyclesInsideTheDialog) {
  navigator_.pop();
  pump();
  // Gives the layer a focus to restore when the dialog closes.
  under_->grab_focus();
  Dialog& dialog = present_filter_dialog();
  EXPECT_EQ(focus(), cancel_);

  std::vector<Gtk::Widget*> forward;
  for (int i = 0; i < 4; ++i) {
    press_key(*window_, GDK_KEY_Tab);
    forward.push_back(focus());
  }
  // Four presses make two laps, so the wrap from the last button to the first is crossed twice.
  EXPECT_EQ(forward, (std::vector<Gtk::Widget*>{apply_, cancel_, apply_, cancel_}));

  // The focus is on "Cancel", the first button, so stepping backwards wraps to "Apply".
  press_key(*window_, GDK_KEY_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(focus(), apply_);
  press_key(*window_, GDK_KEY_Up);
  press_key(*window_, GDK_KEY_Down);
  // Where the arrows land is left open; they just may not lead out of the dialog.
  EXPECT_TRUE(focus() == cancel_ || focus() == apply_);
  EXPECT_EQ(layer_.top_dialog(), &dialog);

  // Closing gives the focus back to where it was.
  press_key(*window_, GDK_KEY_Escape);
  EXPECT_EQ(focus(), under_);
}

// A detail screen that asks before deleting; the answer lands on the screen.
class AskingScreen : public Scaffold {
 public:
  explicit AskingScreen(int& deletes) : Scaffold("Detail"), deletes_(deletes) {}

  // "Delete" is bound with mem_fun, "Delete all" with a tracked lambda.
  std::map<std::string, Gtk::Button*> ask(OverlayLayer& layer) {
    auto dialog = std::make_unique<Dialog>("Delete this entry?");
    std::map<std::string, Gtk::Button*> buttons;
    buttons["Delete"] =
        &dialog->add_button("Delete", sigc::mem_fun(*this, &AskingScreen::on_delete));
    // A bare lambda would keep calling into a freed screen. track_obj ties it to the screen's
    // lifetime, as mem_fun does by itself for a trackable object, and the slot goes empty when the
    // screen is destroyed.
    buttons["Delete all"] =
        &dialog->add_button("Delete all", sigc::track_obj([this] { deletes_ += 10; }, *this));
    // Moving the unique_ptr does not move the dialog, so the button pointers collected above stay
    // valid.
    layer.present(std::move(dialog));
    return buttons;
  }

 private:
  void on_delete() { ++deletes_; }

  int& deletes_;
};

TEST_F(OverlayLayerTest, ADialogOutlivingTheScreenThatOpenedItCallsNothingOfIt) {
  for (const char* label : {"Delete", "Delete all"}) {
    int deletes = 0;
    auto& screen =
        static_cast<AskingScreen&>(navigator_.push(std::make_unique<AskingScreen>(deletes)));
    pump();
    Gtk::Button* button = screen.ask(layer_).at(label);
    pump();
    ASSERT_NE(layer_.top_dialog(), nullptr);

    // The screen is closed under its dialog and freed.
    navigator_.pop();
    pump();
    // The button belongs to the dialog and outlives the screen. Its action is now empty, so
    // `deletes` stays 0 rather than becoming 1 or 10, yet the press still closes the dialog.
    click(*button);
    EXPECT_EQ(deletes, 0) << label;
    EXPECT_EQ(layer_.top_dialog(), nullptr) << label;
  }
}

TEST_F(OverlayLayerTest, ReturnActivatesTheFocusedButton) {
  present_filter_dialog();
  apply_->grab_focus();
  press_key(*window_, GDK_KEY_Return);
  // GTK shows a button activated by key as pressed for a moment before it emits the click, so the
  // result has to be waited for.
  EXPECT_TRUE(runUntil([this] { return applied_ == 1; }));
  EXPECT_EQ(layer_.top_dialog(), nullptr);
}

TEST_F(OverlayLayerTest, MessageBarsFloatAtTheBottomWithTheirOwnWidthOneAfterAnother) {
  layer_.set_message_duration(150ms);
  // Taken before the first bar is shown, so the measured time cannot come out shorter than the
  // bar's own.
  const auto shown_at = std::chrono::steady_clock::now();
  layer_.show_message("Please wait for it to save.", 400);
  layer_.show_message("Check field inputs!", 200, MessageShape::rounded);
  pump();

  MessageBar* first = layer_.current_message();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "Please wait for it to save.");
  // The first message went straight to the screen; only the second is waiting.
  EXPECT_EQ(layer_.queued_messages(), 1u);
  const auto bar = window_rect(*first);
  const auto whole = window_rect(layer_);
  EXPECT_EQ(bar.get_width(), 400);
  // Centred: whatever width the 400 of the bar leaves is split evenly between both sides.
  EXPECT_EQ(bar.get_x() - whole.get_x(), (whole.get_width() - 400) / 2);
  EXPECT_EQ(bar.get_y() + bar.get_height(),
            whole.get_y() + whole.get_height() - MessageBar::kBottomMargin);

  ASSERT_TRUE(runUntil([this] {
    return layer_.current_message() && layer_.current_message()->text() == "Check field inputs!";
  }));
  // Not before its time is up (timers never fire early).
  EXPECT_GE(std::chrono::steady_clock::now() - shown_at, 149ms);
  pump();
  EXPECT_EQ(window_rect(*layer_.current_message()).get_width(), 200);
  EXPECT_TRUE(runUntil([this] { return layer_.current_message() == nullptr; }));
}

TEST_F(OverlayLayerTest, AMessageBarShowsAboveAnOpenDialogWithoutTakingItsClicks) {
  present_filter_dialog();
  layer_.show_message("Error 500! Please try again later!", 400);
  pump();
  ASSERT_NE(layer_.current_message(), nullptr);
  EXPECT_TRUE(layer_.current_message()->get_mapped());
  // The bar lies over the barrier: a click on it is a click beside the dialog.
  click(*layer_.current_message());
  EXPECT_EQ(layer_.top_dialog(), nullptr);
  EXPECT_EQ(closed_, 1);
}

TEST_F(OverlayLayerTest, FindsTheLayerFromInsideAScreen) {
  // "Home" is covered by "Detail" here, so the lookup works from a widget that is not on screen.
  EXPECT_EQ(OverlayLayer::of(*under_), &layer_);
}

}  // namespace
}  // namespace kivo::runtime::test
