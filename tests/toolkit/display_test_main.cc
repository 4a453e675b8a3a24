// The main of the test programs that need a display and set up nothing else
// before their tests; a program with a main of its own does not take this one.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/toolkit/simulated_input.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  if (!kivo::runtime::test::init_display(&argc, &argv)) {
    std::fprintf(stderr, "These tests need a display (run them under Xvfb).\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
