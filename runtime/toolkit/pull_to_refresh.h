#pragma once

#include <gtkmm/gesturedrag.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <memory>
#include <vector>

#include "runtime/toolkit/refresh_spinner.h"
#include "runtime/toolkit/window_key_hook.h"

namespace kivo::runtime {

// Pull-down refresh over a page: pulling a watched list down past its top with
// a touchpad or a touch screen, or pressing F5 or Ctrl+R, asks for a refresh.
// The spinner follows the pull, 145 below the top once the pull is complete,
// and goes away at once after the request (the refresh itself is not awaited).
class PullToRefresh : public Gtk::Overlay {
 public:
  static constexpr int kSpinnerTop = 145;
  // How far a list must be pulled, in logical pixels, to refresh.
  static constexpr double kPullDistance = 100;
  static constexpr std::chrono::milliseconds kSettleDuration{250};

  PullToRefresh();
  ~PullToRefresh() override;

  // Lists whose pull past the top refreshes (both pages of a shell, say).
  void watch(Gtk::ScrolledWindow& list);

  // The pull itself, as the touchpad and touch input report it: `distance` in
  // logical pixels past the top, then the release, which refreshes when the
  // pull went far enough.
  void pull(double distance);
  void release();
  // Refreshes at once, as the keys do.
  void refresh();

  [[nodiscard]] RefreshSpinner& spinner() { return spinner_; }
  [[nodiscard]] double pulled() const { return pulled_; }
  sigc::signal<void()>& signal_refresh() { return refresh_; }
  // For tests: how long the spinner stays after a refresh.
  void set_settle_duration(std::chrono::milliseconds duration) { settle_ = duration; }

 private:
  struct Watched {
    Gtk::ScrolledWindow* list;
    Glib::RefPtr<Gtk::GestureDrag> drag;
    double drag_start_offset = 0;
    sigc::connection scroll;
  };

  bool on_scroll(Gtk::ScrolledWindow& list, GdkEventScroll* event);
  void place_spinner();
  bool on_key(GdkEventKey* event);

  RefreshSpinner spinner_;
  std::vector<std::unique_ptr<Watched>> watched_;
  double pulled_ = 0;
  std::chrono::milliseconds settle_ = kSettleDuration;
  sigc::connection settle_timer_;
  sigc::signal<void()> refresh_;
  WindowKeyHook keys_;
};

}  // namespace kivo::runtime
