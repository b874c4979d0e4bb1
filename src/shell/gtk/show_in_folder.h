#pragma once
// File ▸ Show in Folder: the desktop's file manager opens the document's folder with the
// file selected (the FileManager1 interface), or at least the folder (its default handler).
#include <string>

#include "shell/gtk/gtk_shell.h"

namespace tessel {

// Runs "showInFolder" for the focused window; false for any other menu identifier.
bool run_show_in_folder(GtkShell& shell, const std::string& menu_id);

}  // namespace tessel
