/*
 * Hands out the header of a constant table, valid while the module stays loaded, whose factory
 * allocates a new RlottiePlayer per call.
 */
#include "plugins/animation/animation_player_module.h"

#include "plugins/animation/rlottie_player.h"

namespace {

kivo::runtime::AnimationPlayer* makePlayer() {
  return new kivo::plugins::RlottiePlayer();
}

constexpr AnimationPlayerModule kModule{kivo::runtime::moduleTableHeader<AnimationPlayerModule>(),
                                        makePlayer};

}  // namespace

const kivo::runtime::ModuleTableHeader* kivo_animation_player_module() {
  return &kModule.header;
}
