#pragma once
// The application menu on GTK: a menubar model, one action per item, and the accelerators.
#include <gtk/gtk.h>

#include "lib/menu.h"
#include "shell/gtk/gtk_shell.h"

namespace tessel {

void install_app_menu(GtkApplication* app, GtkShell& shell, MenuHandler& handler);

}  // namespace tessel
