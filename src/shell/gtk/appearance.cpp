/*
 * Keeps GTK's dark preference in step with two inputs held in one process-wide state: the user's
 * choice and the desktop's last reported preference. install_appearance loads the choice,
 * registers the action and asks the portal. Replies and change signals come later through the main
 * loop and end in one of the two take functions, which update the desktop flag and call apply. A
 * choice from a menu id or from the action goes through choose, which applies it, updates the
 * action's state and stores it.
 */
#include "shell/gtk/appearance.h"

#include <iostream>
#include <optional>

#include "lib/appearance.h"

namespace tessel {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// A portal that does not answer must not keep the preference waiting for long.
constexpr int kPortalTimeoutMs = 3000;
// GNOME's own setting, for desktops without the settings portal.
constexpr const char* kGnomeInterface = "org.gnome.desktop.interface";

// desktop_dark is updated whatever the choice is, so a return to the system choice can use the
// latest value without asking again.
struct State {
  Appearance choice = Appearance::system;
  bool desktop_dark = false;
  // Without a value, choose skips the write and the choice lasts for this run only.
  std::optional<std::filesystem::path> file;
  // "app.appearance": its state is the choice, so the View menu marks it.
  GSimpleAction* action = nullptr;
};

State& state() {
  static State instance;
  return instance;
}

// Works from both inputs each time, so it can follow a change of either. There are no default
// settings without a display, and then nothing is set.
void apply() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  const gboolean dark = prefers_dark(state().choice, state().desktop_dark) ? TRUE : FALSE;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 no preference. Older
// portals wrap the value in one more variant.
void take_color_scheme(GVariant* value) {
  GVariant* inner = value;
  while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) inner = g_variant_get_variant(inner);
  // A value of any other type leaves the last known preference in place.
  if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    state().desktop_dark = g_variant_get_uint32(inner) == 1;
    apply();
  }
  // The caller keeps its own reference to `value`, so there is nothing to release here when no
  // wrapper was opened.
  if (inner && inner != value) g_variant_unref(inner);
}

// Only "prefer-dark" counts as dark; "default" and "prefer-light" both clear the flag. The string
// is a copy this function must free.
void take_gnome_color_scheme(GSettings* settings) {
  char* scheme = g_settings_get_string(settings, kColorScheme);
  state().desktop_dark = g_strcmp0(scheme, "prefer-dark") == 0;
  g_free(scheme);
  apply();
}

void on_gnome_changed(GSettings* settings, const char*, gpointer) { take_gnome_color_scheme(settings); }

// Follows org.gnome.desktop.interface color-scheme where its schema is installed; kept for the
// life of the process.
void follow_gnome_setting() {
  // Both the guard against following twice and the reference that keeps change signals coming.
  static GSettings* settings = nullptr;
  if (settings) return;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // g_settings_new ends the process when a schema is not installed, and so does reading a missing
  // key, so both are looked up first.
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kGnomeInterface, TRUE) : nullptr;
  if (!schema) return;
  const bool has_key = g_settings_schema_has_key(schema, kColorScheme);
  g_settings_schema_unref(schema);
  if (!has_key) return;
  settings = g_settings_new(kGnomeInterface);
  g_signal_connect(settings, "changed::color-scheme", G_CALLBACK(on_gnome_changed), nullptr);
  // Must come after the connect: GSettings reports changes of a key only once it has been read
  // with a handler connected.
  take_gnome_color_scheme(settings);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // No portal, or one without the appearance settings: GNOME's own setting, where it has one.
    g_error_free(error);
    follow_gnome_setting();
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  take_color_scheme(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) {
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The & strings point into `parameters` and are not freed, while `value` is a new reference,
  // released below even when the signal is about another setting.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kColorScheme) == 0) take_color_scheme(value);
  g_variant_unref(value);
}

void choose(Appearance choice) {
  state().choice = choice;
  apply();
  // Setting the state directly does not emit "change-state", so this does not come back through
  // on_change_state.
  if (state().action) g_simple_action_set_state(state().action, g_variant_new_string(appearance_name(choice).c_str()));
  if (state().file && !write_appearance(*state().file, choice))
    std::cerr << "Tessel: could not store the appearance in " << state().file->string() << '\n';
}

// With this handler connected, GIO no longer sets the requested state itself: an unknown name
// leaves the action, the windows and the file as they were.
void on_change_state(GSimpleAction*, GVariant* value, gpointer) {
  if (const auto choice = parse_appearance(g_variant_get_string(value, nullptr))) choose(*choice);
}

}  // namespace

void install_appearance(GtkApplication* app) {
  state().file = settings_file(process_environment());
  if (state().file) state().choice = read_appearance(*state().file);
  apply();
  if (!state().action) {
    state().action = g_simple_action_new_stateful(kAppearanceAction, G_VARIANT_TYPE_STRING,
                                                  g_variant_new_string(appearance_name(state().choice).c_str()));
    g_signal_connect(state().action, "change-state", G_CALLBACK(on_change_state), nullptr);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(state().action));
  }
  // There is no connection before the application is registered or where no session bus is
  // reachable.
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (!bus) {
    follow_gnome_setting();
    return;
  }
  // Subscribing before the first read means a change made between the two is still reported.
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "ReadOne", g_variant_new("(ss)", kNamespace, kColorScheme),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, on_read, nullptr);
}

bool choose_appearance(const std::string& menu_id) {
  const auto choice = appearance_of_menu_id(menu_id);
  if (!choice) return false;
  choose(*choice);
  return true;
}

std::optional<std::string> appearance_menu_target(const std::string& menu_id) {
  const auto choice = appearance_of_menu_id(menu_id);
  if (!choice) return std::nullopt;
  // GTK exposes the application's actions under "app."; the text after "::" is the target that
  // on_change_state parses back.
  return std::string("app.") + kAppearanceAction + "::" + appearance_name(*choice);
}

}  // namespace tessel
