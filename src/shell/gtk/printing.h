#pragma once
// File ▸ Print… and File ▸ Export ▸ PDF…: the focused window's page through WebKit's
// print operation, to a printer or to a PDF file.
#include <string>

#include "shell/gtk/gtk_shell.h"

namespace tessel {

// Runs "print" or "exportPdf" for the focused window; false for any other menu identifier.
bool run_print_command(GtkShell& shell, const std::string& menu_id);

}  // namespace tessel
