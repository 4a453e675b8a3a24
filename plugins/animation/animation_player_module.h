// The animation plug-in's player lives in a module of its own, loaded when
// the first animation is played: only then does the process load rlottie.
#pragma once

#include <gmodule.h>

#include "runtime/loader/module_loader.h"
#include "runtime/services/animation_player.h"

inline constexpr const char* kAnimationPlayerModule = "libkivo_animation_player.so";
inline constexpr const char* kAnimationPlayerEntry = "kivo_animation_player_module";

using AnimationPlayerModule = kivo::runtime::ServiceModuleTable<kivo::runtime::AnimationPlayer, 1>;

// The module's entry (a runtime::ModuleEntry), which hands out the table above.
extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* kivo_animation_player_module();
