#include "shell/gtk/show_in_folder.h"

#include <iostream>

namespace tessel {

namespace {

constexpr int kFileManagerTimeoutMs = 5000;

struct Request {
  std::string path;
};

void open_folder(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* folder = g_file_get_parent(file);
  g_object_unref(file);
  if (!folder) return;
  char* uri = g_file_get_uri(folder);
  g_object_unref(folder);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::cerr << "Tessel: could not open the folder " << uri << ": " << error->message << '\n';
    g_error_free(error);
  }
  g_free(uri);
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    // No file manager on the bus that selects files: open the folder itself.
    g_error_free(error);
    open_folder(request->path);
  }
  delete request;
}

}  // namespace

bool run_show_in_folder(GtkShell& shell, const std::string& menu_id) {
  if (menu_id != "showInFolder") return false;
  const std::string path = shell.focused_represented_file();
  if (path.empty()) {
    // A document that was never saved lives in no folder.
    if (GtkWindow* window = shell.focused_window()) gtk_widget_error_bell(GTK_WIDGET(window));
    return true;
  }
  GDBusConnection* bus = g_application_get_dbus_connection(g_application_get_default());
  if (!bus) {
    open_folder(path);
    return true;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  const char* uris[] = {uri, nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kFileManagerTimeoutMs, nullptr, on_shown, new Request{path});
  g_free(uri);
  return true;
}

}  // namespace tessel
