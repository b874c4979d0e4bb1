/*
 * Keeps one menu model in step with GTK's recent list. Remembering a file only adds it to the
 * shared manager; the manager's "changed" signal then makes `fill` rebuild the menu. Choosing an
 * entry activates an application action that carries the file's URI to the `open` callback. Both
 * handlers share one `RecentMenu`, and its menu is refilled in place, so the model handed out at
 * the start stays current.
 */
#include "shell/gtk/recent_menu.h"

#include <vector>

#include "lib/config.h"
#include "lib/recent_files.h"

namespace tessel {

namespace {

// The action is registered under this bare name, but menu entries reach it as app.open-recent,
// since it sits in the application's action map.
constexpr const char* kOpenRecentAction = "open-recent";

struct RecentMenu {
  GMenu* menu;
  std::function<void(const std::string& uri)> open;
};

// Rebuilds the whole menu from the manager's current items; it serves both as signal handler and
// for the first fill.
void fill(GtkRecentManager* manager, gpointer data) {
  auto* recent = static_cast<RecentMenu*>(data);
  std::vector<RecentFile> files;
  GList* items = gtk_recent_manager_get_items(manager);
  for (GList* item = items; item; item = item->next) {
    auto* info = static_cast<GtkRecentInfo*>(item->data);
    // The time belongs to `info` and isn't freed here; a missing one counts as 0, the start of
    // Unix time.
    GDateTime* modified = gtk_recent_info_get_modified(info);
    files.push_back({gtk_recent_info_get_uri(info), gtk_recent_info_get_display_name(info),
                     modified ? g_date_time_to_unix(modified) : 0,
                     static_cast<bool>(gtk_recent_info_has_application(info, config::kProductName)),
                     gtk_recent_info_is_local(info) && gtk_recent_info_exists(info)});
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));

  g_menu_remove_all(recent->menu);
  for (const auto& file : recent_files_to_show(std::move(files))) {
    GMenuItem* entry = g_menu_item_new(file.name.c_str(), nullptr);
    g_menu_item_set_action_and_target_value(entry, (std::string("app.") + kOpenRecentAction).c_str(),
                                            g_variant_new_string(file.uri.c_str()));
    g_menu_append_item(recent->menu, entry);
    g_object_unref(entry);
  }
  // An item without an action shows disabled.
  if (g_menu_model_get_n_items(G_MENU_MODEL(recent->menu)) == 0) g_menu_append(recent->menu, "No Recent Files", nullptr);
}

// The parameter is a string because the action was created with that type.
void on_open_recent(GSimpleAction*, GVariant* parameter, gpointer data) {
  static_cast<RecentMenu*>(data)->open(g_variant_get_string(parameter, nullptr));
}

}  // namespace

// Does nothing for an empty path, for anything but an existing regular file, or when no URI can be
// made, as with a relative path.
void remember_recent_file(const std::string& path) {
  if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return;
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  gboolean uncertain = FALSE;
  // With no data passed, the type is guessed from the name alone; text/plain stands in if that
  // gives nothing.
  char* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  // GTK replaces %u with the file's URI. The string must outlive the add call below, which gets a
  // pointer into it.
  std::string exec = std::string(g_get_prgname() ? g_get_prgname() : "tessel") + " %u";
  GtkRecentData data{};
  data.mime_type = mime ? mime : const_cast<char*>("text/plain");
  // `fill` asks for this same name to tell which entries this program registered, so the two must
  // match.
  data.app_name = const_cast<char*>(config::kProductName);
  data.app_exec = exec.data();
  gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
  g_free(mime);
  g_free(type);
  g_free(uri);
}

GMenuModel* recent_files_menu(GtkApplication* app, std::function<void(const std::string& uri)> open) {
  // Lives as long as the application.
  auto* recent = new RecentMenu{g_menu_new(), std::move(open)};
  GSimpleAction* action = g_simple_action_new(kOpenRecentAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", G_CALLBACK(on_open_recent), recent);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  g_signal_connect(manager, "changed", G_CALLBACK(fill), recent);
  // The signal reports later changes only, so the first fill is done by hand.
  fill(manager, recent);
  return G_MENU_MODEL(recent->menu);
}

}  // namespace tessel
