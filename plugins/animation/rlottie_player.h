#pragma once

#include "runtime/services/animation_player.h"

namespace kivo::plugins {

// Plays Lottie (Bodymovin JSON) documents with rlottie.
class RlottiePlayer : public runtime::AnimationPlayer {
 public:
  [[nodiscard]] std::unique_ptr<runtime::AnimationDocument> load(
      std::string_view document) override;
};

}  // namespace kivo::plugins
