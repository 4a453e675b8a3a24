#include "app/core/async_calls.h"

#include <gio/gio.h>
#include <malloc.h>

#include <utility>

namespace kivo {

namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> then;
};

}  // namespace

void runOnWorker(std::function<void()> work, std::function<void()> then) {
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        // The task may be finalised on the worker thread; whatever the two functions
        // hold is released here, on the caller's thread.
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        job->work = nullptr;
        std::function<void()> then;
        then.swap(job->then);
        then();
      },
      nullptr);
  g_task_set_task_data(task, new Job{std::move(work), std::move(then)},
                       [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    // Decoding a large reply frees its parse tree here, and glibc keeps what
    // a worker thread freed in that thread's own arena; handed back, the
    // process keeps only the size of the records (about half the resident
    // memory with both overviews of a large directory loaded).
    malloc_trim(0);
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

}  // namespace kivo
