#include "plugins/animation/animation_plugin.h"

#include <memory>

#include "plugins/animation/animation_player_module.h"
#include "runtime/services/service_module.h"
#include "runtime/services/service_registry.h"

namespace {

// Any address in this library: the player's module lies beside it.
const char kThisLibrary = 0;

}  // namespace

void animation_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provideOnFirstUse<kivo::runtime::AnimationPlayer>([] {
    return kivo::runtime::serviceFromModule<kivo::runtime::AnimationPlayer>(
        &kThisLibrary, kAnimationPlayerModule, kAnimationPlayerEntry);
  });
}
