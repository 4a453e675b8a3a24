#pragma once

#include <gtkmm/bin.h>
#include <sigc++/connection.h>

#include <string>

namespace kivo::runtime {

// Where the application bundles the loading animation (a Lottie document).
inline constexpr const char* kLoadingAnimationResource =
    "/org/velmora/kivo_ui/assets/brev_triangle_loading.riv";

// The shared loading indicator: the loading animation played by the animation
// service in a 75 by 75 box with 8 around it, centred in the space it is given.
// The animation starts once the indicator has been on screen for a frame.
// Without an animation player, or when the document cannot be read, a plain
// spinner of the same size turns instead.
class LoadingIndicator : public Gtk::Bin {
 public:
  static constexpr int kBoxSize = 75;
  static constexpr int kMargin = 8;

  explicit LoadingIndicator(const std::string& resource_path = kLoadingAnimationResource);
  ~LoadingIndicator() override;

  // True when the animation plays, false while the box is still empty or the
  // spinner stands in.
  [[nodiscard]] bool plays_animation() const { return plays_animation_; }

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  bool start();
  void show_content(Gtk::Widget& content);

  std::string resource_path_;
  sigc::connection start_;
  bool started_ = false;
  bool plays_animation_ = false;
};

}  // namespace kivo::runtime
