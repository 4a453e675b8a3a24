/*
 * Hands the service registry a callback that fetches the animation player from its own module; the
 * loading is left to that callback.
 */
#include "plugins/animation/animation_plugin.h"

#include "plugins/animation/animation_player_module.h"
#include "runtime/loader/module_loader.h"
#include "runtime/services/service_registry.h"

void animation_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provideOnFirstUse<kivo::runtime::AnimationPlayer>([] {
    return kivo::runtime::serviceFromModule<AnimationPlayerModule>(
        kAnimationPlayerModule, kAnimationPlayerEntry, "the animation player");
  });
}
