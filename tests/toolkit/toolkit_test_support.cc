#include "tests/toolkit/toolkit_test_support.h"

#include <gdk/gdktestutils.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>

#include <utility>
#include <vector>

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

void drain() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Lets every shown window run one whole frame (layout and paint), so that
// sizes asked for since are allocated.
void wait_for_frame() {
  std::vector<std::pair<GdkFrameClock*, gulong>> waits;
  int pending = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (!gtk_widget_get_mapped(widget))
      continue;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (clock == nullptr)
      continue;
    ++pending;
    const gulong id = g_signal_connect_swapped(clock, "after-paint",
                                               G_CALLBACK(+[](int* count) { --*count; }), &pending);
    waits.emplace_back(clock, id);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  }
  g_list_free(toplevels);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (pending > 0 && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(500);
  }
  for (auto [clock, id] : waits)
    g_signal_handler_disconnect(clock, id);
}

}  // namespace

void pump() {
  drain();
  wait_for_frame();
  drain();
}

Gdk::Rectangle window_rect(Gtk::Widget& widget) {
  int x = 0;
  int y = 0;
  widget.translate_coordinates(*widget.get_toplevel(), 0, 0, x, y);
  return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
}

void click_at(Gtk::Widget& widget, int x, int y) {
  const auto rect = window_rect(widget);
  auto* window = widget.get_toplevel()->get_window()->gobj();
  gdk_test_simulate_button(window, rect.get_x() + x, rect.get_y() + y, 1, GdkModifierType(0),
                           GDK_BUTTON_PRESS);
  gdk_test_simulate_button(window, rect.get_x() + x, rect.get_y() + y, 1, GdkModifierType(0),
                           GDK_BUTTON_RELEASE);
  pump();
}

void click(Gtk::Widget& widget) {
  click_at(widget, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2);
}

void press_key(Gtk::Window& window, guint keyval, GdkModifierType modifiers) {
  auto* gdk_window = window.get_window()->gobj();
  gdk_test_simulate_key(gdk_window, -1, -1, keyval, modifiers, GDK_KEY_PRESS);
  gdk_test_simulate_key(gdk_window, -1, -1, keyval, modifiers, GDK_KEY_RELEASE);
  pump();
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
  runUntil([this, width] { return window_->get_allocated_width() == width; });
  pump();
}

void WindowTest::resize(int width, int height) {
  window_->resize(width, height);
  runUntil([this, width] { return window_->get_allocated_width() == width; });
  pump();
}

}  // namespace kivo::runtime::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  // The simulated input of gdk_test_simulate_* is sent as core X events, which a
  // window listening through XInput2 never receives.
  g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "These tests need a display (run them under Xvfb).\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  return RUN_ALL_TESTS();
}
