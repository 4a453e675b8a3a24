// The main of the test programs that need a display and set up nothing else
// before their tests; a program with a main of its own does not take this one.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/toolkit/simulated_input.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// GTK reports a misuse as a warning or a critical and goes on, so a test that
// caused one would pass unseen: here it fails that test. A test that expects
// one catches it first with a log handler of its own.
GLogWriterOutput failTestOnWarning(GLogLevelFlags level, const GLogField* fields, gsize count,
                                   gpointer) {
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
    const char* domain = "";
    const char* message = "";
    for (gsize i = 0; i < count; ++i) {
      if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0)
        domain = static_cast<const char*>(fields[i].value);
      else if (g_strcmp0(fields[i].key, "MESSAGE") == 0)
        message = static_cast<const char*>(fields[i].value);
    }
    ADD_FAILURE() << "GLib logged " << (domain != nullptr ? domain : "") << ": "
                  << (message != nullptr ? message : "");
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  g_log_set_writer_func(failTestOnWarning, nullptr, nullptr);
  if (!kivo::runtime::test::init_display(&argc, &argv)) {
    std::fprintf(stderr, "These tests need a display (run them under Xvfb).\n");
    return 1;
  }
  kivo::runtime::test::park_pointer_before_each_test();
  return RUN_ALL_TESTS();
}
