/*
 * Creates the rlottie-backed player behind the module's C entry point.
 */
#include "plugins/animation/animation_player_module.h"

#include "plugins/animation/rlottie_player.h"

kivo::runtime::AnimationPlayer* kivo_animation_player_new() {
  return new kivo::plugins::RlottiePlayer();
}
