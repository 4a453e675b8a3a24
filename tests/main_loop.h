#pragma once

#include <chrono>
#include <functional>

namespace kivo::test {

// Runs the default main context until `done()` holds or `limit` has passed; false
// when the limit ran out.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the default main context for `duration`.
void runFor(std::chrono::milliseconds duration);

}  // namespace kivo::test
