/* A stand-in for a file manager in e2e tests: a window titled "drag-source" that drags the
 * files named on its command line as a text/uri-list, as file managers offer them. */
#include <gtk/gtk.h>

static GdkContentProvider *prepare(GtkDragSource *source, double x, double y, gpointer data) {
  (void)source, (void)x, (void)y;
  return gdk_content_provider_new_for_bytes("text/uri-list", (GBytes *)data);
}

static void activate(GtkApplication *app, gpointer data) {
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  GtkWidget *label = gtk_label_new("drag me");
  GtkDragSource *source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(prepare), data);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  gtk_window_set_child(GTK_WINDOW(window), label);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char **argv) {
  GString *uris = g_string_new(NULL);
  for (int i = 1; i < argc; i++) {
    GFile *file = g_file_new_for_commandline_arg(argv[i]);
    char *uri = g_file_get_uri(file);
    g_string_append_printf(uris, "%s\r\n", uri);
    g_free(uri);
    g_object_unref(file);
  }
  GBytes *bytes = g_string_free_to_bytes(uris);
  GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), bytes);
  const int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  g_bytes_unref(bytes);
  return status;
}
