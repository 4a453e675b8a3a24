// The embedder API of the Velmora UI runtime: what a launcher needs to run the
// application library in a GTK window. Plain C so that the launcher stays a
// GObject-style GTK program.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// A project names what the view runs: the application library and its entry
// arguments. Default locations: "lib/libkivo_app.so" beside the executable.
#define KIVO_TYPE_PROJECT (kivo_project_get_type())
G_DECLARE_FINAL_TYPE(KivoProject, kivo_project, KIVO, PROJECT, GObject)

KivoProject* kivo_project_new(void);

// Copies the null-terminated vector; the caller keeps its own.
void kivo_project_set_entrypoint_arguments(KivoProject* project, char** arguments);

// The arguments last set (never null: an empty vector until they are set).
const gchar* const* kivo_project_get_entrypoint_arguments(KivoProject* project);

// Absolute path of the application library: lib/libkivo_app.so in the directory
// of the running executable; null when that directory cannot be told.
const gchar* kivo_project_get_application_library_path(KivoProject* project);

// A registrar is handed to one plug-in's registration function; the plug-in
// registers its services through it (see service_registry.h).
#define KIVO_TYPE_PLUGIN_REGISTRAR (kivo_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(KivoPluginRegistrar, kivo_plugin_registrar, KIVO, PLUGIN_REGISTRAR, GObject)

KivoPluginRegistrar* kivo_plugin_registrar_new(const gchar* plugin_name);

const gchar* kivo_plugin_registrar_get_plugin_name(KivoPluginRegistrar* registrar);

// Implemented by the view: hands out one registrar per plug-in name.
#define KIVO_TYPE_PLUGIN_REGISTRY (kivo_plugin_registry_get_type())
G_DECLARE_INTERFACE(KivoPluginRegistry, kivo_plugin_registry, KIVO, PLUGIN_REGISTRY, GObject)

struct _KivoPluginRegistryInterface {
  GTypeInterface g_iface;
  KivoPluginRegistrar* (*get_registrar_for_plugin)(KivoPluginRegistry* registry, const gchar* name);
};

// Returns a new reference; the caller releases it.
KivoPluginRegistrar* kivo_plugin_registry_get_registrar_for_plugin(KivoPluginRegistry* registry,
                                                                   const gchar* name);

// The view: a GTK widget that loads the application library of its project and
// runs the application's entry once plug-ins have had the chance to register.
#define KIVO_TYPE_VIEW (kivo_view_get_type())
G_DECLARE_FINAL_TYPE(KivoView, kivo_view, KIVO, VIEW, GtkBox)

KivoView* kivo_view_new(KivoProject* project);

G_END_DECLS
