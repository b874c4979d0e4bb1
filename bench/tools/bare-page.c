// A bare WebKitGTK page: one window, one web view showing the HTML file given, nothing else.
// The reference the bench measures Tessel against: what this WebKitGTK costs with no editor
// behind the page. It takes the web settings Tessel's host takes (no GPU compositing without a
// render node, spelling checked in English) and the window size of Tessel's first window.
//
//   bare-page FILE.html   (DISPLAY from the environment)
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

static gboolean has_render_node(void) {
  GDir *dir = g_dir_open("/dev/dri", 0, NULL);
  if (!dir) return FALSE;
  gboolean found = FALSE;
  const char *name;
  while ((name = g_dir_read_name(dir)))
    if (strncmp(name, "renderD", 7) == 0) found = TRUE;
  g_dir_close(dir);
  return found;
}

static void activate(GtkApplication *app, gpointer file) {
  WebKitWebContext *context = webkit_web_context_get_default();
  const char *languages[] = {"en_US", NULL};
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, languages);

  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 760, 1020);
  gtk_window_set_title(GTK_WINDOW(window), "bare-page");
  GtkWidget *view = webkit_web_view_new();
  if (!has_render_node())
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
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
