#include "shell/gtk/file_drop.h"

#include "lib/picture_files.h"

namespace tessel {

namespace {

// The picture's bytes as a data URL, or empty when the file is no picture or cannot be read.
std::string picture_data_url(GFile* file) {
  char* path = g_file_get_path(file);
  if (!path) return "";
  char* name = g_path_get_dirname(path);
  // Read as for display, with the file's own folder as the only place it may come from.
  const auto picture = read_picture(path, {name});
  g_free(name);
  g_free(path);
  if (!picture) return "";
  const auto& bytes = picture.value().bytes;
  char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string url = "data:" + picture.value().content_type + ";base64," + encoded;
  g_free(encoded);
  return url;
}

gboolean on_drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer data) {
  const auto& handlers = *static_cast<FileDropHandlers*>(data);
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = list ? gdk_file_list_get_files(list) : nullptr;
  std::vector<std::string> documents;
  std::vector<DroppedPicture> pictures;
  for (GSList* item = files; item; item = item->next) {
    auto* file = G_FILE(item->data);
    std::string picture = picture_data_url(file);
    if (!picture.empty()) {
      char* name = g_file_get_basename(file);
      pictures.push_back({name ? name : "", std::move(picture)});
      g_free(name);
      continue;
    }
    char* uri = g_file_get_uri(file);
    documents.emplace_back(uri);
    g_free(uri);
  }
  g_slist_free(files);
  // Documents open; pictures go into the document only when nothing else came with them.
  if (!documents.empty())
    handlers.open(documents);
  else if (!pictures.empty())
    handlers.insert_pictures(pictures, x, y);
  return !documents.empty() || !pictures.empty();
}

}  // namespace

void accept_file_drops(GtkWidget* widget, FileDropHandlers handlers) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // Before the web view's own drop handling.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect_data(target, "drop", G_CALLBACK(on_drop), new FileDropHandlers(std::move(handlers)),
                        [](gpointer data, GClosure*) { delete static_cast<FileDropHandlers*>(data); },
                        GConnectFlags(0));
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

}  // namespace tessel
