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

struct State {
  Appearance choice = Appearance::system;
  bool desktop_dark = false;
  std::optional<std::filesystem::path> file;
};

State& state() {
  static State instance;
  return instance;
}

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
  if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    state().desktop_dark = g_variant_get_uint32(inner) == 1;
    apply();
  }
  if (inner && inner != value) g_variant_unref(inner);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // No portal (a bare session, or an old desktop): windows stay light unless chosen dark.
    g_error_free(error);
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
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kColorScheme) == 0) take_color_scheme(value);
  g_variant_unref(value);
}

}  // namespace

void install_appearance(GtkApplication* app) {
  state().file = settings_file(process_environment());
  if (state().file) state().choice = read_appearance(*state().file);
  apply();
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "ReadOne", g_variant_new("(ss)", kNamespace, kColorScheme),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, on_read, nullptr);
}

bool choose_appearance(const std::string& menu_id) {
  const auto choice = appearance_of_menu_id(menu_id);
  if (!choice) return false;
  state().choice = *choice;
  apply();
  if (state().file && !write_appearance(*state().file, *choice))
    std::cerr << "Tessel: could not store the appearance in " << state().file->string() << '\n';
  return true;
}

}  // namespace tessel
