/* The yardstick for the start-up figure: the least a GTK 3 program does to show
 * a 1280x720 window titled "Velmora" with the light page background. */
#include <gtk/gtk.h>

static void activate(GtkApplication* application, gpointer data) {
  (void)data;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #E0E0E0; }", -1, NULL);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "Velmora");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_widget_show(window);
}

int main(int argc, char** argv) {
  GtkApplication* application =
      gtk_application_new("org.velmora.minimal_window", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
