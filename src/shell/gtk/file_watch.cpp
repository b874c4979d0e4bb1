/*
 * Keeps at most one GIO file monitor per label and turns its change signals into a plain callback.
 * An Entry lives on the heap because the signal handler holds a pointer to the callback inside it,
 * so it must stay at one address until stop() has disconnected the handler.
 */
#include "shell/gtk/file_watch.h"

namespace tessel {

namespace {

void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
  // Attribute changes (a touch, a permission) leave the text as it was.
  if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) return;
  (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

FileWatch::~FileWatch() {
  while (!entries_.empty()) stop(entries_.begin()->first);
}

void FileWatch::watch(const std::string& label, const std::string& path, std::function<void()> changed) {
  // Stopping first keeps a second watch under the same label from overwriting, and so leaking, the
  // earlier entry.
  stop(label);
  if (path.empty()) return;
  GFile* file = g_file_new_for_path(path.c_str());
  GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  g_object_unref(file);
  if (!monitor) return;
  auto* entry = new Entry{monitor, std::move(changed)};
  g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), &entry->changed);
  entries_[label] = entry;
}

void FileWatch::stop(const std::string& label) {
  const auto found = entries_.find(label);
  if (found == entries_.end()) return;
  g_file_monitor_cancel(found->second->monitor);
  g_signal_handlers_disconnect_by_data(found->second->monitor, &found->second->changed);
  g_object_unref(found->second->monitor);
  delete found->second;
  entries_.erase(found);
}

}  // namespace tessel
