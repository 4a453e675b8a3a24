/*
 * Gives each test a window of its own under a style shared by the whole program. SetUp() installs
 * the style and makes the window, show() and resize() wait until the new layout is drawn, and
 * TearDown() destroys the window and runs the loop for what that leaves pending.
 */
#include "tests/toolkit/toolkit_test_support.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "runtime/toolkit/style_sheets.h"

namespace kivo::runtime::test {
namespace {

// The colour roles the theme provides in the program.
constexpr const char* kTestColours = R"css(
@define-color primary #6750a4;
@define-color on_primary #ffffff;
@define-color secondary #625b71;
@define-color on_secondary #ffffff;
@define-color surface #fef7ff;
@define-color on_surface #1d1b20;
@define-color surface_container #f3edf7;
@define-color page_background #fef7ff;
@define-color error #b3261e;
)css";

void install_test_theme() {
  // The style is attached to the screen, not to a window, so one installation serves the windows
  // of later tests too.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  auto colours = Gtk::CssProvider::create();
  colours->load_from_data(kTestColours);
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), colours,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  install_toolkit_style(Gdk::Screen::get_default());
}

class PointerParking : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { park_pointer(); }
};

}  // namespace

// GoogleTest's listener list owns what is appended and deletes it, hence the bare new.
void park_pointer_before_each_test() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PointerParking);
}

void WindowTest::SetUp() {
  install_test_theme();
  window_ = std::make_unique<Gtk::Window>();
}

void WindowTest::TearDown() {
  window_.reset();
  pump();
}

void WindowTest::show(Gtk::Widget& child, int width, int height) {
  window_->set_default_size(width, height);
  window_->add(child);
  window_->show_all();
  // A size request is answered through the event loop, so the old width may still be allocated for
  // a while.
  runUntil([this, width] { return window_->get_allocated_width() == width; });
  pump();
}

void WindowTest::resize(int width, int height) {
  window_->resize(width, height);
  runUntil([this, width] { return window_->get_allocated_width() == width; });
  pump();
}

}  // namespace kivo::runtime::test
