/*
 * Fetches one registrar per plug-in from the view's registry, each under its own name, and passes
 * it to that plug-in's register function. The references held here end when the function returns,
 * so a plug-in that needs its registrar for longer must hold a reference itself.
 */
#include "launcher/plugin_registration.h"

#include "plugins/animation/animation_plugin.h"
#include "plugins/printing/printing_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

void register_plugins(KivoPluginRegistry* registry) {
  g_autoptr(KivoPluginRegistrar) printing_registrar =
      kivo_plugin_registry_get_registrar_for_plugin(registry, "PrintingPlugin");
  printing_plugin_register_with_registrar(printing_registrar);
  g_autoptr(KivoPluginRegistrar) animation_registrar =
      kivo_plugin_registry_get_registrar_for_plugin(registry, "AnimationPlugin");
  animation_plugin_register_with_registrar(animation_registrar);
  g_autoptr(KivoPluginRegistrar) url_launcher_registrar =
      kivo_plugin_registry_get_registrar_for_plugin(registry, "UrlLauncherPlugin");
  url_launcher_plugin_register_with_registrar(url_launcher_registrar);
  // g_autoptr releases in reverse order of declaration: the URL launcher's
  // registrar first, the printing one last.
}
