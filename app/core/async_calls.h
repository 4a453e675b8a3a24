#pragma once

#include <functional>

namespace kivo {

// Runs `work` on a GLib worker thread, then `then` on the caller's thread-default main
// context. `work` must only touch data that it owns or that nothing else touches
// until `then` runs.
void runOnWorker(std::function<void()> work, std::function<void()> then);

}  // namespace kivo
