// The animation plug-in's player lives in a module of its own, loaded when
// the first animation is played: only then does the process load rlottie.
#pragma once

#include <gmodule.h>

#include "runtime/services/animation_player.h"

inline constexpr const char* kAnimationPlayerModule = "libkivo_animation_player.so";
inline constexpr const char* kAnimationPlayerEntry = "kivo_animation_player_new";

// The module's entry: a new player, owned by the caller.
extern "C" G_MODULE_EXPORT kivo::runtime::AnimationPlayer* kivo_animation_player_new();
