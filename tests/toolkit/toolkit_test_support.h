#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>

namespace kivo::runtime::test {

// Runs the main loop until nothing is pending (X events included).
void pump();
// Runs the main loop until `done` holds or `limit` passes; returns `done()`.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
// Runs the main loop for `span`.
void run_for(std::chrono::milliseconds span);

// Real X input through the display: the window's own event routing decides
// which widget gets it. (x, y) are relative to `widget`.
void click_at(Gtk::Widget& widget, int x, int y);
void click(Gtk::Widget& widget);
void press_key(Gtk::Window& window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

// The window position of `widget`'s top-left corner.
Gdk::Rectangle window_rect(Gtk::Widget& widget);

// A shown top-level window of the given size, with the toolkit's style and
// test colours, for one test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts `child` in the window, shows everything and waits for the layout.
  void show(Gtk::Widget& child, int width = 800, int height = 600);
  void resize(int width, int height);

  std::unique_ptr<Gtk::Window> window_;
};

}  // namespace kivo::runtime::test
