/*
 * Defers a call to a later turn of the calling thread's main loop through a one-shot idle source.
 */
#include "runtime/loop/call_later.h"

#include <glib.h>

#include <utility>

namespace kivo::runtime {

void callLater(std::function<void()> call) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(call)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // Null here means the global default context, which then runs the call.
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

}  // namespace kivo::runtime
