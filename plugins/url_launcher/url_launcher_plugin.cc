#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gio/gio.h>

#include <memory>

#include "runtime/services/service_registry.h"
#include "runtime/services/url_launcher.h"

namespace {

class DesktopUrlLauncher : public kivo::runtime::UrlLauncher {
 public:
  void launch(const std::string& uri) override {
    // A launch context of the display lets the desktop tie the started
    // application's window to this one (startup notification).
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context =
        display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                           : nullptr;
    g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, on_launched, nullptr);
    g_clear_object(&context);
  }

 private:
  // Nobody waits for the outcome; the error only needs freeing.
  static void on_launched(GObject*, GAsyncResult* result, gpointer) {
    g_autoptr(GError) error = nullptr;
    g_app_info_launch_default_for_uri_finish(result, &error);
  }
};

}  // namespace

void url_launcher_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provide<kivo::runtime::UrlLauncher>(
      std::make_shared<DesktopUrlLauncher>());
}
