#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <memory>

#include "tests/main_loop.h"

namespace kivo::runtime::test {

using kivo::test::runUntil;

// Runs the main loop until nothing is pending (X events included).
void pump();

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
