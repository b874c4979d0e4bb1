#include "shell/gtk/menu_focus.h"

namespace tessel {

namespace {

// On a menubar title, not inside one of its open menus.
bool left_on_menubar(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  return focus && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR) &&
         !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER);
}

struct Pending {
  GtkWindow* window;
  WebKitWebView* view;
};

// Later, not at once: moving from one menu to the next passes through the title too.
gboolean give_back(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (left_on_menubar(pending->window) && gtk_widget_get_sensitive(GTK_WIDGET(pending->view)))
    gtk_widget_grab_focus(GTK_WIDGET(pending->view));
  return G_SOURCE_REMOVE;
}

void on_focus_changed(GtkWindow* window, GParamSpec*, gpointer view) {
  if (!left_on_menubar(window)) return;
  g_object_ref(window);  // the view is the window's: held with it
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, give_back, new Pending{window, WEBKIT_WEB_VIEW(view)},
                  +[](gpointer data) {
                    auto* pending = static_cast<Pending*>(data);
                    g_object_unref(pending->window);
                    delete pending;
                  });
}

}  // namespace

void return_focus_after_menus(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_changed), view);
}

}  // namespace tessel
