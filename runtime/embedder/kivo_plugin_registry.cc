/*
 * Implements the registrar, a GObject that carries a plug-in's name, and the interface through
 * which registrars are handed out. A request made on a registry goes through the interface's
 * function table to the implementing type, which supplies the registrar.
 */
#include "runtime/embedder/kivo_embedder.h"

struct _KivoPluginRegistrar {
  GObject parent_instance;
  gchar* plugin_name;
};

G_DEFINE_TYPE(KivoPluginRegistrar, kivo_plugin_registrar, G_TYPE_OBJECT)

G_DEFINE_INTERFACE(KivoPluginRegistry, kivo_plugin_registry, G_TYPE_OBJECT)

namespace {

// Frees the name copied in kivo_plugin_registrar_new(), then chains up so that GObject can release
// its own part.
void kivo_plugin_registrar_finalize(GObject* object) {
  g_free(KIVO_PLUGIN_REGISTRAR(object)->plugin_name);
  G_OBJECT_CLASS(kivo_plugin_registrar_parent_class)->finalize(object);
}

}  // namespace

static void kivo_plugin_registrar_class_init(KivoPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = kivo_plugin_registrar_finalize;
}

static void kivo_plugin_registrar_init(KivoPluginRegistrar*) {}

KivoPluginRegistrar* kivo_plugin_registrar_new(const gchar* plugin_name) {
  // A null name logs a critical message and yields null, so a registrar made here has a name.
  g_return_val_if_fail(plugin_name != nullptr, nullptr);
  auto* registrar = KIVO_PLUGIN_REGISTRAR(g_object_new(KIVO_TYPE_PLUGIN_REGISTRAR, nullptr));
  registrar->plugin_name = g_strdup(plugin_name);
  return registrar;
}

const gchar* kivo_plugin_registrar_get_plugin_name(KivoPluginRegistrar* registrar) {
  g_return_val_if_fail(KIVO_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->plugin_name;
}

// Sets no default for get_registrar_for_plugin, so an implementing type must fill it in before the
// lookup below is called on it.
static void kivo_plugin_registry_default_init(KivoPluginRegistryInterface*) {}

KivoPluginRegistrar* kivo_plugin_registry_get_registrar_for_plugin(KivoPluginRegistry* registry,
                                                                   const gchar* name) {
  g_return_val_if_fail(KIVO_IS_PLUGIN_REGISTRY(registry), nullptr);
  return KIVO_PLUGIN_REGISTRY_GET_IFACE(registry)->get_registrar_for_plugin(registry, name);
}
