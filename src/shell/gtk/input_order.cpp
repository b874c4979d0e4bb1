#include "shell/gtk/input_order.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

namespace tessel {

namespace {

constexpr const char* kCountKey = "tessel-keys-handed";

// How many counted presses are remembered to know them if they come back. A press the page
// takes never does, so it stays until later ones push it out; a press comes back after the
// page has worked through the keys queued before it, which on a slow page can be hundreds.
constexpr std::size_t kRemembered = 1024;

// How many keys handed to the page are kept as what they typed, should the page be lost
// before it holds them in a draft (a page takes keys in a tenth of a second when it answers).
constexpr std::size_t kKeptKeys = 4096;

struct Count {
  std::string world;
  // Held with a reference each, so no later event reuses a remembered address.
  std::deque<GdkEvent*> counted;
  // Every press handed to the page, the last of them one by one.
  HandedKeys handed;

  ~Count() { forget(); }
  void forget() {
    for (GdkEvent* event : counted) gdk_event_unref(event);
    counted.clear();
    handed = {};
  }
};

HandedKey typed_by(guint keyval, GdkModifierType state) {
  using Kind = HandedKey::Kind;
  switch (keyval) {
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: case GDK_KEY_Control_L: case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Super_L: case GDK_KEY_Super_R: case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: case GDK_KEY_ISO_Level3_Shift: case GDK_KEY_Caps_Lock: case GDK_KEY_Num_Lock:
      return {Kind::nothing, {}};
    default:
      break;
  }
  if ((state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0) return {Kind::other, {}};
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) return {Kind::text, "\n"};
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c == 0 || g_unichar_iscntrl(c)) return {Kind::other, {}};
  char utf8[8] = {};
  const int length = g_unichar_to_utf8(c, utf8);
  return {Kind::text, std::string(utf8, static_cast<std::size_t>(length))};
}

Count* count_of(WebKitWebView* view) { return static_cast<Count*>(g_object_get_data(G_OBJECT(view), kCountKey)); }

// A press the page leaves unhandled comes back: WebKit puts the same event on the display's
// queue again so the window's own bindings get a turn, and it passes through here a second
// time. It reached the page once, so it counts once.
gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* count = static_cast<Count*>(data);
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (!event) return FALSE;
  const auto again = std::find(count->counted.begin(), count->counted.end(), event);
  if (again != count->counted.end()) {
    gdk_event_unref(*again);
    count->counted.erase(again);
    return FALSE;
  }
  count->counted.push_back(gdk_event_ref(event));
  if (count->counted.size() > kRemembered) {
    gdk_event_unref(count->counted.front());
    count->counted.pop_front();
  }
  ++count->handed.count;
  count->handed.kept.push_back(typed_by(keyval, state));
  if (count->handed.kept.size() > kKeptKeys) count->handed.kept.pop_front();
  return FALSE;
}

// Sent ahead of the press itself, on the same channel, so the page knows of it first. Only the
// primary button waits: a held right or middle press would lose WebKit's own menu and paste.
gboolean on_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data) {
  if (gdk_event_get_event_type(event) != GDK_BUTTON_PRESS || gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY)
    return FALSE;
  auto* count = static_cast<Count*>(data);
  count->handed.before_act = count->handed.count;
  auto* view = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
  const std::string script = "document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify("
                             "{ event: 'input-fence', payload: null, keys: " +
                             std::to_string(count->handed.count) + " }) }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, count->world.c_str(), nullptr, nullptr, nullptr,
                                      nullptr);
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED) return;
  count_of(view)->forget();
}

}  // namespace

void track_input_order(WebKitWebView* view, const char* script_world) {
  auto* count = new Count{script_world, {}, {}};
  g_object_set_data_full(G_OBJECT(view), kCountKey, count, [](gpointer data) { delete static_cast<Count*>(data); });
  // In the capture phase: seen just before WebKit's own handler on this view takes the press.
  // Application shortcuts are taken at the window, before the view, so their keys never get here.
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
  return count ? count->handed.count : 0;
}

void note_page_act(WebKitWebView* view) {
  if (Count* count = count_of(view)) count->handed.before_act = count->handed.count;
}

UntakenKeys keys_after(WebKitWebView* view, std::uint64_t taken, const std::vector<KeysAim>& aims) {
  const Count* count = count_of(view);
  return count ? untaken_keys(count->handed, taken, aims) : UntakenKeys{};
}

namespace {

// The page says at once that it has the request, and again once the keys are in; however long
// that takes, it ends its own wait when keys stop coming. A page that does not say it has the
// request (still loading) leaves the host's act to run anyway.
constexpr const char* kWaitForKeys = R"js(
return new Promise((resolve) => {
  const id = Math.random().toString(36).slice(2);
  let heard = false;
  const onHeard = (event) => {
    if (event.detail === id) heard = true;
  };
  const onTaken = (event) => {
    if (event.detail !== id) return;
    document.removeEventListener('tessel-keys-waiting', onHeard);
    document.removeEventListener('tessel-keys-taken', onTaken);
    resolve(true);
  };
  document.addEventListener('tessel-keys-waiting', onHeard);
  document.addEventListener('tessel-keys-taken', onTaken);
  setTimeout(() => heard || resolve(false), 1000);
  document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify({ event: 'input-sync', payload: id, keys }) }));
});
)js";

void on_keys_taken(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
    if (!jsc_value_to_boolean(value)) g_warning("the page did not say it had taken its keys; going on");
    g_object_unref(value);
  }
  if (error) {
    g_warning("waiting for the page to take its keys failed: %s", error->message);
    g_error_free(error);
  }
  (*then)();
}

}  // namespace

void after_keys(WebKitWebView* view, std::function<void()> then) {
  Count* count = count_of(view);
  if (!count) {
    then();
    return;
  }
  count->handed.before_act = count->handed.count;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "keys", g_variant_new_double(static_cast<double>(count->handed.count)));
  // The view is kept alive by the call until its answer has been handled.
  webkit_web_view_call_async_javascript_function(view, kWaitForKeys, -1, g_variant_builder_end(&arguments),
                                                 count->world.c_str(), nullptr, nullptr, on_keys_taken,
                                                 new std::function<void()>(std::move(then)));
}

}  // namespace tessel
