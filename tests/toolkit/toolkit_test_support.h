#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <memory>

#include "tests/main_loop.h"
#include "tests/toolkit/simulated_input.h"

namespace kivo::runtime::test {

using kivo::test::runFor;
using kivo::test::runUntil;

// Parks the pointer before every test of the program (see park_pointer), so
// that no test's outcome depends on the tests that ran before it.
void park_pointer_before_each_test();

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
