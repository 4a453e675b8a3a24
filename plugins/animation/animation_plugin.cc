#include "plugins/animation/animation_plugin.h"

#include "plugins/animation/rlottie_player.h"
#include "runtime/services/service_registry.h"

void animation_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provide<kivo::runtime::AnimationPlayer>(
      std::make_shared<kivo::plugins::RlottiePlayer>());
}
