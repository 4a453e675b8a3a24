/*
 * Keeps one current queue: run() stores a call there while holding() is true and otherwise makes
 * it at once, and open() empties the queue.
 */
#include "runtime/loop/after_first_frame.h"

#include <glib.h>

#include <utility>

namespace kivo::runtime {
namespace {

AfterFirstFrame* current = nullptr;

}  // namespace

AfterFirstFrame::AfterFirstFrame() : thread_(g_thread_self()) {
  g_return_if_fail(current == nullptr);
  current = this;
}

AfterFirstFrame::~AfterFirstFrame() {
  open();
  if (current == this)
    current = nullptr;
}

void AfterFirstFrame::open() {
  if (open_)
    return;
  // Set before the calls run, so that one which calls run() again goes straight through instead of
  // joining a queue that is not emptied twice.
  open_ = true;
  auto waiting = std::exchange(waiting_, {});
  for (auto& call : waiting)
    call();
}

bool AfterFirstFrame::holding() {
  if (current == nullptr || current->open_ || current->thread_ != g_thread_self())
    return false;
  GMainContext* context = g_main_context_get_thread_default();
  return context == nullptr || context == g_main_context_default();
}

void AfterFirstFrame::run(std::function<void()> call) {
  if (holding())
    current->waiting_.push_back(std::move(call));
  else
    call();
}

}  // namespace kivo::runtime
