#pragma once
// Opened and saved files go to the desktop's recent documents (GtkRecentManager), and
// File ▸ Open Recent lists the last ten that Tessel used.
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace tessel {

void remember_recent_file(const std::string& path);

// The Open Recent submenu: it follows the recent list; choosing an item calls `open` with its URI.
GMenuModel* recent_files_menu(GtkApplication* app, std::function<void(const std::string& uri)> open);

}  // namespace tessel
