#include "plugins/animation/animation_plugin.h"

// The animation player is not built yet, so the plug-in provides no service.
void animation_plugin_register_with_registrar(KivoPluginRegistrar*) {}
