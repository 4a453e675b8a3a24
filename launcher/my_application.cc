/*
 * Opens a 1280x720 window holding a Kivo view and runs it as a GTK application. The command-line
 * handler comes first: it copies the arguments, checks that the library path can be found,
 * registers the application and activates it. Activation builds the window, passes the copied
 * arguments to the view's project and registers the plug-ins. When the check or the registration
 * fails no window is made, so the run ends with exit status 1.
 */
#include "launcher/my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>

#include "launcher/plugin_registration.h"
#include "runtime/embedder/kivo_embedder.h"

struct _MyApplication {
  GtkApplication parent_instance;
  // Owned, null-terminated copy without the program name: "app", "a", "b" leaves "a", "b".
  char** entrypoint_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_use_header_bar(MyApplicationScreenKind screen_kind,
                                       const gchar* window_manager_name) {
  if (screen_kind != MY_APPLICATION_SCREEN_X11)
    return TRUE;
  return g_strcmp0(window_manager_name, "GNOME Shell") == 0;
}

namespace {

gboolean window_wants_header_bar(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
  if (screen == nullptr)
    return my_application_use_header_bar(MY_APPLICATION_SCREEN_NONE, nullptr);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    return my_application_use_header_bar(MY_APPLICATION_SCREEN_X11,
                                         gdk_x11_screen_get_window_manager_name(screen));
  }
#endif
  // Reached for screens that are not X11, and for any screen when GDK lacks X11 support.
  return my_application_use_header_bar(MY_APPLICATION_SCREEN_OTHER, nullptr);
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (window_wants_header_bar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    // Showing the window does not show its children, so the bar needs its own call.
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "Velmora");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    // The title bar has to be in place before the window is shown below.
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "Velmora");
  }

  gtk_window_set_default_size(window, 1280, 720);
  gtk_widget_show(GTK_WIDGET(window));

  g_autoptr(KivoProject) project = kivo_project_new();
  kivo_project_set_entrypoint_arguments(project, self->entrypoint_arguments);

  KivoView* view = kivo_view_new(project);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  register_plugins(KIVO_PLUGIN_REGISTRY(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));
}

gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                           int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name stays behind: the entry gets argument 1 onwards.
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  // This project serves the check alone; activation makes its own.
  g_autoptr(KivoProject) project = kivo_project_new();
  if (kivo_project_get_application_library_path(project) == nullptr) {
    std::fprintf(stderr,
                 "kivo_ui: cannot tell which folder this program was started from "
                 "(/proc/self/exe cannot be read), so its libraries cannot be found\n");
    *exit_status = 1;
    return TRUE;
  }

  g_autoptr(GError) error = nullptr;
  // Registering runs the startup stage, which GTK needs before any window is made, and activation
  // requires a registered application.
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  // TRUE marks the command line as dealt with, so GApplication does no handling of its own.
  return TRUE;
}

void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // Dispose can run more than once; clearing the pointer keeps a second run from freeing the array
  // again.
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

// GObject zeroes the instance, so the arguments start out null.
static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                     "org.velmora.kivo_ui", "flags", G_APPLICATION_NON_UNIQUE,
                                     nullptr));
}
