#pragma once

#include <functional>
#include <vector>

namespace kivo::runtime {

// The calls that wait for the program's first frame: the first calls to what
// would slow that frame down by loading its libraries (the HTTP client's
// exchanges, the Secret Service). The program's start makes one and opens it
// once its view has drawn the first frame; while it lives it is the process's,
// on the thread that made it. Without one, or once it is open, nothing waits.
//
// Each library that links this code has a queue slot of its own: calls wait
// only for the queue made by code of the same library.
class AfterFirstFrame {
 public:
  AfterFirstFrame();
  // What still waits runs now: nothing is lost with the queue.
  ~AfterFirstFrame();
  AfterFirstFrame(const AfterFirstFrame&) = delete;
  AfterFirstFrame& operator=(const AfterFirstFrame&) = delete;

  // Runs what waits, in the order it came; later calls run at once. Only the
  // first opening does anything.
  void open();

  // Whether a call made here now waits: a queue is held open on this thread,
  // and the call is for the thread's default main context (a worker's calls
  // on a context of their own never wait).
  [[nodiscard]] static bool holding();
  // Runs `call` now, or when the queue opens while holding() says so.
  static void run(std::function<void()> call);

 private:
  bool open_ = false;
  void* thread_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace kivo::runtime
