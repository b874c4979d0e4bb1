// A bare WebKitGTK page: one window, one web view showing the HTML file given, nothing else.
// What this WebKitGTK does per key with no editor behind the page.
//
//   bare-page FILE.html   (DISPLAY from the environment)
#include <stdio.h>
#include <webkit/webkit.h>

static void activate(GtkApplication *app, gpointer file) {
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 850);
  gtk_window_set_title(GTK_WINDOW(window), "bare-page");
  GtkWidget *view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  char *uri = g_filename_to_uri(file, NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(view);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare-page FILE.html\n");
    return 2;
  }
  GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), argv[1]);
  char *args[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
