#include <gmodule.h>

#include "runtime/embedder/kivo_app_entry.h"
#include "runtime/embedder/kivo_embedder.h"

struct _KivoView {
  GtkBox parent_instance;
  gchar** entrypoint_arguments;
  gchar* application_library_path;
  guint start_source;
};

static void kivo_view_plugin_registry_iface_init(KivoPluginRegistryInterface* iface);

G_DEFINE_TYPE_WITH_CODE(KivoView, kivo_view, GTK_TYPE_BOX,
                        G_IMPLEMENT_INTERFACE(KIVO_TYPE_PLUGIN_REGISTRY,
                                              kivo_view_plugin_registry_iface_init))

namespace {

// The application library registers GTypes and C++ statics, so it stays loaded
// for the rest of the process (g_module_make_resident) once its entry ran.
gboolean run_application_entry(gpointer data) {
  KivoView* self = KIVO_VIEW(data);
  self->start_source = 0;

  if (self->application_library_path == nullptr) {
    g_warning("The application library cannot be found: the program's folder is unknown");
    return G_SOURCE_REMOVE;
  }
  GModule* module = g_module_open(self->application_library_path, G_MODULE_BIND_LOCAL);
  if (module == nullptr) {
    g_warning("Cannot load the application library: %s", g_module_error());
    return G_SOURCE_REMOVE;
  }
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, KIVO_APP_ENTRY_SYMBOL, &symbol) || symbol == nullptr) {
    g_warning("The application library has no entry %s: %s", KIVO_APP_ENTRY_SYMBOL,
              g_module_error());
    g_module_close(module);
    return G_SOURCE_REMOVE;
  }
  g_module_make_resident(module);
  auto entry = reinterpret_cast<KivoAppEntry>(symbol);
  entry(self->entrypoint_arguments, GTK_CONTAINER(self));
  return G_SOURCE_REMOVE;
}

KivoPluginRegistrar* get_registrar_for_plugin(KivoPluginRegistry*, const gchar* name) {
  return kivo_plugin_registrar_new(name);
}

void kivo_view_dispose(GObject* object) {
  KivoView* self = KIVO_VIEW(object);
  if (self->start_source != 0) {
    g_source_remove(self->start_source);
    self->start_source = 0;
  }
  G_OBJECT_CLASS(kivo_view_parent_class)->dispose(object);
}

// Asked for the keyboard focus, the view hands it to its first control, unless
// the focus is inside already. Before the application has built anything there
// is no control, and the first Tab finds the first one.
void kivo_view_grab_focus(GtkWidget* widget) {
  if (gtk_container_get_focus_child(GTK_CONTAINER(widget)) == nullptr)
    gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
}

void kivo_view_finalize(GObject* object) {
  KivoView* self = KIVO_VIEW(object);
  g_strfreev(self->entrypoint_arguments);
  g_free(self->application_library_path);
  G_OBJECT_CLASS(kivo_view_parent_class)->finalize(object);
}

}  // namespace

static void kivo_view_plugin_registry_iface_init(KivoPluginRegistryInterface* iface) {
  iface->get_registrar_for_plugin = get_registrar_for_plugin;
}

static void kivo_view_class_init(KivoViewClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = kivo_view_dispose;
  object_class->finalize = kivo_view_finalize;
  GTK_WIDGET_CLASS(klass)->grab_focus = kivo_view_grab_focus;
}

// The view is not focusable itself: GTK's container focus handler keeps Tab on
// a focusable container and never lets it reach the controls inside.
static void kivo_view_init(KivoView* self) {
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
}

KivoView* kivo_view_new(KivoProject* project) {
  g_return_val_if_fail(KIVO_IS_PROJECT(project), nullptr);
  auto* self = KIVO_VIEW(g_object_new(KIVO_TYPE_VIEW, nullptr));
  self->entrypoint_arguments =
      g_strdupv(const_cast<gchar**>(kivo_project_get_entrypoint_arguments(project)));
  self->application_library_path = g_strdup(kivo_project_get_application_library_path(project));
  // The launcher registers its plug-ins right after creating the view, in the
  // same main-loop turn; the entry runs after that.
  self->start_source = g_idle_add(run_application_entry, self);
  return self;
}
