#pragma once

#include <functional>

namespace kivo::runtime {

// Runs `call` from the caller's thread-default main context once control
// returns to it (an idle source): for outcomes known at once that must still
// arrive asynchronously, never before the call that promised them returns.
void callLater(std::function<void()> call);

}  // namespace kivo::runtime
