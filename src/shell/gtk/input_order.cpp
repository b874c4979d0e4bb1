#include "shell/gtk/input_order.h"

#include <string>

namespace tessel {

namespace {

constexpr const char* kCountKey = "tessel-keys-handed";

struct Count {
  std::uint64_t keys = 0;
  std::string world;
};

Count* count_of(WebKitWebView* view) { return static_cast<Count*>(g_object_get_data(G_OBJECT(view), kCountKey)); }

gboolean on_key_pressed(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) {
  ++static_cast<Count*>(data)->keys;
  return FALSE;
}

// Sent ahead of the press itself, in the same channel, so the page knows of it first.
gboolean on_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data) {
  if (gdk_event_get_event_type(event) != GDK_BUTTON_PRESS) return FALSE;
  const auto* count = static_cast<Count*>(data);
  auto* view = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
  const std::string script = "document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify("
                             "{ event: 'input-fence', payload: null, keys: " +
                             std::to_string(count->keys) + " }) }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, count->world.c_str(), nullptr, nullptr, nullptr,
                                      nullptr);
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) count_of(view)->keys = 0;
}

}  // namespace

void track_input_order(WebKitWebView* view, const char* script_world) {
  auto* count = new Count{0, script_world};
  g_object_set_data_full(G_OBJECT(view), kCountKey, count, [](gpointer data) { delete static_cast<Count*>(data); });
  // In the capture phase: seen before the view's own handlers take the event. Keys that an
  // application shortcut takes never get here.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), count);
  gtk_widget_add_controller(GTK_WIDGET(view), keys);
  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  g_signal_connect(presses, "event", G_CALLBACK(on_event), count);
  gtk_widget_add_controller(GTK_WIDGET(view), presses);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

std::uint64_t keys_handed(WebKitWebView* view) {
  const Count* count = count_of(view);
  return count ? count->keys : 0;
}

}  // namespace tessel
