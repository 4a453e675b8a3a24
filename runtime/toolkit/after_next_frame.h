#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>

namespace kivo::runtime {

// Calls back once the widget's next frame has been laid out and painted: by then
// every size and scroll position that a change made before it caused has been
// applied. A widget off screen has no frames of its own, so the wait starts when
// it is next mapped. A new `schedule` replaces the call still waiting; dropping
// the object cancels it.
class AfterNextFrame {
 public:
  AfterNextFrame() = default;
  ~AfterNextFrame();
  AfterNextFrame(const AfterNextFrame&) = delete;
  AfterNextFrame& operator=(const AfterNextFrame&) = delete;

  void schedule(Gtk::Widget& widget, std::function<void()> done);
  void cancel();

 private:
  void waitForFrame(Gtk::Widget& widget);
  static void onAfterPaint(GdkFrameClock* clock, gpointer self);

  std::function<void()> done_;
  sigc::connection mapped_;
  // A reference of ours: the clock belongs to the toplevel's window.
  GdkFrameClock* clock_ = nullptr;
  gulong afterPaint_ = 0;
};

}  // namespace kivo::runtime
