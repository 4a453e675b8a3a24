#pragma once

#include <cairo.h>

#include <memory>
#include <string_view>

namespace kivo::runtime {

// One vector animation, loaded and ready to draw any of its frames.
class AnimationDocument {
 public:
  virtual ~AnimationDocument() = default;
  [[nodiscard]] virtual int frame_count() const = 0;
  [[nodiscard]] virtual double frame_rate() const = 0;
  // Replaces the content of `surface`, a cairo ARGB32 image surface, with frame
  // `frame` (0 <= frame < frame_count()) scaled to fit it, proportions kept.
  virtual void render(int frame, cairo_surface_t* surface) = 0;
};

// The vector animation player that the animation plug-in provides. UI thread.
class AnimationPlayer {
 public:
  virtual ~AnimationPlayer() = default;
  // nullptr when the bytes are not a document this player can play.
  [[nodiscard]] virtual std::unique_ptr<AnimationDocument> load(std::string_view document) = 0;
};

}  // namespace kivo::runtime
