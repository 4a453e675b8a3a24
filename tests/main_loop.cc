/*
 * Turns the default GLib main context until a condition holds or a deadline passes; runFor is the
 * same wait with the clock as its condition.
 */
#include "tests/main_loop.h"

#include <glib.h>

namespace kivo::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    // Wake up at least every 10 ms to look at the clock.
    GSource* wake = g_timeout_source_new(10);
    g_source_set_callback(
        wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // If another event ended the iteration, the timer is still attached; destroying it keeps old
    // timers from piling up.
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

void runFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  runUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration * 2);
}

}  // namespace kivo::test
