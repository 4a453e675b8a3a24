/*
 * Holds one callback through two waits in turn: for the widget to be mapped, if it is not, then
 * for its frame clock's after-paint signal.
 */
#include "runtime/toolkit/after_next_frame.h"

#include <utility>

namespace kivo::runtime {

AfterNextFrame::~AfterNextFrame() {
  cancel();
}

void AfterNextFrame::schedule(Gtk::Widget& widget, std::function<void()> done) {
  cancel();
  done_ = std::move(done);
  if (widget.get_mapped()) {
    waitForFrame(widget);
    return;
  }
  mapped_ = widget.signal_map().connect([this, &widget] {
    mapped_.disconnect();
    waitForFrame(widget);
  });
}

void AfterNextFrame::cancel() {
  mapped_.disconnect();
  if (clock_) {
    // A window that goes disposes its frame clock, which drops every handler,
    // ours as well, though we still hold the clock.
    if (g_signal_handler_is_connected(clock_, afterPaint_))
      g_signal_handler_disconnect(clock_, afterPaint_);
    g_object_unref(clock_);
    clock_ = nullptr;
  }
  done_ = nullptr;
}

void AfterNextFrame::waitForFrame(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock) {
    // With no clock there is no frame to wait for, so the callback runs at once.
    std::exchange(done_, nullptr)();
    return;
  }
  clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  afterPaint_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(onAfterPaint), this);
  // An idle clock paints no frame by itself, so one is requested.
  gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void AfterNextFrame::onAfterPaint(GdkFrameClock*, gpointer self) {
  auto& watch = *static_cast<AfterNextFrame*>(self);
  // Moved out first, since cancel() clears `done_`; it runs last, so it may schedule again or
  // delete this object.
  std::function<void()> done = std::exchange(watch.done_, nullptr);
  watch.cancel();
  done();
}

}  // namespace kivo::runtime
