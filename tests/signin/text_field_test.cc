// The filled text field in a real window: where its label sits and which colour
// it takes as the focus and the pointer come and go.
#include "runtime/toolkit/text_field.h"

#include <atkmm/object.h>
#include <gdkmm/seat.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <functional>
#include <string>

#include "app/main_app.h"
#include "runtime/toolkit/theme.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime {
namespace {

using test::pump;

// The channels have 16 bits and the shift keeps the upper eight: 0x1515 becomes 15. The buffer
// holds the hash sign, six digits and the closing zero, exactly eight characters.
std::string hex(const Gdk::RGBA& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.get_red_u() >> 8,
                colour.get_green_u() >> 8, colour.get_blue_u() >> 8);
  return text;
}

// Puts the field above a button that gives the focus and the pointer a place to be outside it.
// Each test starts with both on the button, so the field begins unfocused and not pointed at.
class TextFieldTest : public test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    theme_ = std::make_unique<ThemeColours>(Gdk::Screen::get_default());
    theme_->load(themeCss(lightTheme()));
    field_.set_leading_icon(0xE7FF);
    column_.pack_start(field_, Gtk::PACK_SHRINK);
    column_.pack_start(elsewhere_, Gtk::PACK_SHRINK);
    column_.set_spacing(40);
    show(column_, 400, 300);
    // The window has the keyboard (without a window manager) while the pointer is in it.
    pointerTo(elsewhere_);
    elsewhere_.grab_focus();
    pump();
  }

  // The reverse of SetUp: the theme goes only after the base class has finished with the window it
  // styles.
  void TearDown() override {
    WindowTest::TearDown();
    theme_.reset();
  }

  std::string labelColour() {
    auto* label = dynamic_cast<Gtk::Label*>(find_label(field_));
    auto style = label->get_style_context();
    // The colour is asked for in the label's current state, so that rules depending on the state
    // count as they do on screen.
    return hex(style->get_color(style->get_state()));
  }

  // The field's own label: the one that names it.
  Gtk::Widget* find_label(Gtk::Widget& widget) {
    // The text decides, because the field can hold other labels, such as the one for its error.
    // The search goes depth first and gives null when nothing matches.
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_text() == "Name")
      return label;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (auto* child : container->get_children()) {
        if (auto* found = find_label(*child))
          return found;
      }
    }
    return nullptr;
  }

  // The warp needs screen coordinates: the window's origin plus the widget's place in the window
  // plus half its size. A window at 100 with a widget at 20 that is 60 wide gives x = 150.
  void pointerTo(Gtk::Widget& widget) {
    const auto rect = test::window_rect(widget);
    int x = 0;
    int y = 0;
    window_->get_window()->get_origin(x, y);
    auto pointer = window_->get_display()->get_default_seat()->get_pointer();
    pointer->warp(window_->get_screen(), x + rect.get_x() + rect.get_width() / 2,
                  y + rect.get_y() + rect.get_height() / 2);
    // The display server reports the move in its own time, so the loop runs for a while before the
    // result is looked at.
    kivo::test::runFor(std::chrono::milliseconds(50));
    pump();
  }

  std::unique_ptr<ThemeColours> theme_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  TextField field_{"Name"};
  Gtk::Button elsewhere_{"elsewhere"};
};

// Goes through the four combinations in turn: neither focus nor text, focus alone, text alone, and
// neither again.
TEST_F(TextFieldTest, TheLabelFloatsWhileFocusedOrFilled) {
  EXPECT_FALSE(field_.label_floating());
  field_.entry().grab_focus();
  pump();
  EXPECT_TRUE(field_.label_floating());
  field_.set_text("x");
  elsewhere_.grab_focus();
  pump();
  EXPECT_TRUE(field_.label_floating()) << "text keeps it up";
  field_.set_text("");
  pump();
  EXPECT_FALSE(field_.label_floating());
}

TEST_F(TextFieldTest, TheLabelTakesThePrimaryColourOnlyWhileFocusedAndNotPointedAt) {
  pointerTo(elsewhere_);
  EXPECT_EQ(labelColour(), "#616161");
  field_.entry().grab_focus();
  pump();
  EXPECT_TRUE(field_.label_focused());
  EXPECT_EQ(labelColour(), "#1562AF");
  pointerTo(field_.entry());
  // The entry still has the focus here: label_focused() needs the pointer to be away as well,
  // which is why it returns below without a new grab_focus().
  EXPECT_FALSE(field_.label_focused());
  EXPECT_EQ(labelColour(), "#616161");
  // Onto the leading icon: still over the field.
  pointerTo(*field_.leading_icon());
  EXPECT_FALSE(field_.label_focused());
  pointerTo(elsewhere_);
  EXPECT_TRUE(field_.label_focused());
  EXPECT_EQ(labelColour(), "#1562AF");
}

TEST_F(TextFieldTest, AnErrorTextShowsUnderTheFieldInTheErrorColour) {
  field_.set_error_text("Required");
  pump();
  ASSERT_EQ(field_.error_text(), "Required");
  EXPECT_EQ(labelColour(), "#B00020");
  // A screen reader speaks it as it appears, and with the field when focused.
  std::function<Gtk::Label*(Gtk::Widget&)> shownError = [&](Gtk::Widget& widget) -> Gtk::Label* {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
        label && label->get_mapped() && label->get_text() == "Required")
      return label;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (auto* child : container->get_children())
        if (auto* found = shownError(*child))
          return found;
    return nullptr;
  };
  Gtk::Label* error = shownError(field_);
  ASSERT_NE(error, nullptr);
  ASSERT_NE(error->get_parent(), nullptr);
  // The notification role and the spoken name belong to the label's parent, not to the label.
  const auto area = error->get_parent()->get_accessible();
  EXPECT_EQ(area->get_role(), Atk::ROLE_NOTIFICATION);
  EXPECT_EQ(area->get_name(), "Required");
  EXPECT_EQ(field_.editor().get_accessible()->get_description(), "Required");
  field_.set_error_text(std::nullopt);
  pump();
  EXPECT_EQ(field_.error_text(), std::nullopt);
  EXPECT_EQ(labelColour(), "#616161");
  // Clearing the error must also empty the description, or a screen reader would go on speaking it
  // with the field.
  EXPECT_EQ(field_.editor().get_accessible()->get_description(), "");
}

}  // namespace
}  // namespace kivo::runtime
