/*
 * Asks the file manager over the session bus to select the file, without blocking the window. The
 * reply comes to `on_shown`; on an error it falls back to `open_folder`, which is also used
 * directly when there is no bus. Only if that launch fails too does the user see a message.
 */
#include "shell/gtk/show_in_folder.h"

#include <webkit/webkit.h>

#include <iostream>

#include "shell/gtk/dialogs.h"

namespace tessel {

namespace {

// How long the bus call waits for an answer; running out counts as an error and leads to the
// folder fallback.
constexpr int kFileManagerTimeoutMs = 5000;

// What the reply handler needs after the command has returned: its own copy of the path, and a
// borrowed shell that must still exist then.
struct Request {
  GtkShell* shell;
  std::string path;
};

// With neither a file manager nor a default handler for folders, the window says so.
void say_not_shown(GtkShell& shell, const std::string& path, const std::string& reason) {
  MessageWords words;
  // For /home/a/x.md the name is x.md and the folder below is /home/a/, slash kept. Without a
  // slash, npos + 1 wraps to 0 and the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  words.heading = "Could Not Show “" + name + "”";
  words.body = "No file manager answered, and the folder " + path.substr(0, path.find_last_of('/') + 1) +
               " could not be opened: " + reason;
  words.accept = "_Close";
  show_message(shell.focused_window(), words, false, [](bool) {});
}

void open_folder(GtkShell& shell, const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* folder = g_file_get_parent(file);
  g_object_unref(file);
  // Only a file system root has no parent, and then there is nothing to open.
  if (!folder) return;
  char* uri = g_file_get_uri(folder);
  g_object_unref(folder);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    // The reason is copied out first, because the error is freed before the message is shown.
    const std::string reason = error ? error->message : "no program opens folders";
    std::cerr << "Tessel: could not open the folder " << uri << ": " << reason << '\n';
    if (error) g_error_free(error);
    say_not_shown(shell, path, reason);
  }
  g_free(uri);
}

// Exactly one of reply and error is set. The reply's content doesn't matter, only that it came;
// the request is deleted on both paths.
void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    // No file manager on the bus that selects files: open the folder itself.
    g_error_free(error);
    open_folder(*request->shell, request->path);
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
  // Null when the application has no session bus connection.
  GDBusConnection* bus = g_application_get_dbus_connection(g_application_get_default());
  if (!bus) {
    open_folder(shell, path);
    return true;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  // The ^as format reads strings up to the closing null and copies them into the variant, so `uri`
  // can be freed while the call is still under way.
  const char* uris[] = {uri, nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kFileManagerTimeoutMs, nullptr, on_shown, new Request{&shell, path});
  g_free(uri);
  return true;
}

}  // namespace tessel
