/*
 * Lays a hidden label over the web view and shows it while WebKit reports the web process as
 * unresponsive, with the view insensitive for the same time. Both signal handlers go through
 * show(), which takes the label's visibility as the record of the current state.
 */
#include "shell/gtk/frozen_notice.h"

#include <iostream>

namespace tessel {

namespace {

constexpr const char* kNotice =
    "This window is not responding. What you type now is not taken; it comes back with your work in a moment.";

void show(WebKitWebView* view, GtkWidget* notice, bool frozen) {
  // A repeated report of the same state ends here, so one freeze is logged once and focus is not
  // grabbed again.
  if (gtk_widget_get_visible(notice) == frozen) return;
  gtk_widget_set_visible(notice, frozen);
  gtk_widget_set_sensitive(GTK_WIDGET(view), !frozen);
  if (frozen) {
    std::cerr << "Tessel: a page is not responding; its window takes no keys until it does\n";
    return;
  }
  // Focus left the view while it could take none: give it back if its window is the active one.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  if (root && GTK_IS_WINDOW(root) && gtk_window_is_active(GTK_WINDOW(root))) gtk_widget_grab_focus(GTK_WIDGET(view));
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer notice) {
  show(view, GTK_WIDGET(notice), !webkit_web_view_get_is_web_process_responsive(view));
}

// A process that ended is replaced and its page reloaded: the new one answers.
void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer notice) {
  show(view, GTK_WIDGET(notice), false);
}

}  // namespace

GtkWidget* with_frozen_notice(WebKitWebView* view) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
  GtkWidget* notice = gtk_label_new(kNotice);
  gtk_label_set_wrap(GTK_LABEL(notice), TRUE);
  gtk_widget_add_css_class(notice, "app-notification");
  gtk_widget_set_halign(notice, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice, GTK_ALIGN_START);
  gtk_widget_set_visible(notice, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), notice);
  // Tied to the label's lifetime: GObject drops the handler when the label is finalized, so it
  // does not run with a dead label.
  g_signal_connect_object(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), notice,
                          G_CONNECT_DEFAULT);
  g_signal_connect_object(view, "web-process-terminated", G_CALLBACK(on_terminated), notice, G_CONNECT_DEFAULT);
  return overlay;
}

}  // namespace tessel
