/*
 * Parses Lottie documents with rlottie and draws single frames into cairo image surfaces supplied
 * by the caller. Loading turns away what cannot be played, so a document object wraps an animation
 * with at least one frame and a positive rate.
 */
#include "plugins/animation/rlottie_player.h"

#include <rlottie.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace kivo::plugins {

namespace {

class RlottieDocument : public runtime::AnimationDocument {
 public:
  explicit RlottieDocument(std::unique_ptr<rlottie::Animation> animation)
      : animation_(std::move(animation)) {}

  [[nodiscard]] int frame_count() const override {
    return static_cast<int>(animation_->totalFrame());
  }
  [[nodiscard]] double frame_rate() const override { return animation_->frameRate(); }

  void render(int frame, cairo_surface_t* surface) override {
    // Pixels are written directly as 32-bit words, so a surface of another type or format is left
    // untouched.
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
      return;
    // Direct pixel access needs cairo's pending drawing finished first, and the mark_dirty at the
    // end to make cairo notice the change.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || width <= 0 || height <= 0)
      return;
    std::fill(data, data + static_cast<std::size_t>(stride) * height, 0);
    // rlottie draws premultiplied ARGB32 in native byte order, as cairo keeps it.
    rlottie::Surface target(reinterpret_cast<std::uint32_t*>(data), width, height, stride);
    // Frames out of range stick to the ends: of 60 frames, 75 draws frame 59 and -3 draws frame 0.
    const int last = std::max(0, frame_count() - 1);
    animation_->renderSync(std::clamp(frame, 0, last), target);
    cairo_surface_mark_dirty(surface);
  }

 private:
  std::unique_ptr<rlottie::Animation> animation_;
};

}  // namespace

std::unique_ptr<runtime::AnimationDocument> RlottiePlayer::load(std::string_view document) {
  // No key and no cache: each document is parsed from the bytes it came with.
  auto animation = rlottie::Animation::loadFromData(std::string(document), "", "", false);
  // Written as a negated comparison so that a NaN rate is refused too.
  if (!animation || animation->totalFrame() == 0 || !(animation->frameRate() > 0))
    return nullptr;
  return std::make_unique<RlottieDocument>(std::move(animation));
}

}  // namespace kivo::plugins
