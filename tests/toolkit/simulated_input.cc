#include "tests/toolkit/simulated_input.h"

#include <gdk/gdktestutils.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "tests/main_loop.h"

namespace kivo::runtime::test {
namespace {

void drain() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Lets every shown window run one whole frame (layout and paint), so that
// sizes asked for since are allocated.
bool wait_for_frame() {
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
  // A frame follows within a few screen refreshes; a shorter limit than the
  // usual one, since every step of a test waits for it.
  const bool drawn =
      kivo::test::runUntil([&] { return pending <= 0; }, std::chrono::milliseconds(500));
  for (auto [clock, id] : waits)
    g_signal_handler_disconnect(clock, id);
  return drawn;
}

}  // namespace

bool init_display(int* argc, char*** argv) {
  // The simulated input of gdk_test_simulate_* is sent as core X events, which a
  // window listening through XInput2 never receives.
  g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
  // Once in a few dozen runs of the whole suite, on a busy machine, one test
  // program found its lane's display, which served the programs before and
  // after it, not there; the X server gave no reason. A display that is there
  // opens at the first try, so the tries after it only see such a moment out.
  const char* display = g_getenv("DISPLAY");
  constexpr int kTries = 10;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    errno = 0;
    if (gtk_init_check(argc, argv)) {
      Gtk::Main::init_gtkmm_internals();
      return true;
    }
    if (display == nullptr)
      return false;
    std::fprintf(stderr, "The display %s did not open (try %d of %d; %s).\n", display, attempt,
                 kTries, g_strerror(errno));
    g_usleep(200 * G_TIME_SPAN_MILLISECOND);
  }
  return false;
}

void park_pointer() {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_display_get_default_screen(display);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(screen);
  gdk_device_warp(pointer, screen, gdk_window_get_width(root) / 2, gdk_window_get_height(root) / 2);
  drain();
}

bool pump() {
  drain();
  const bool drawn = wait_for_frame();
  drain();
  return drawn;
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

}  // namespace kivo::runtime::test
