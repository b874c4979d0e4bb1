#pragma once
// Light or dark windows: the user's stored choice, or the desktop's preference read from
// the settings portal, or from GNOME's color-scheme setting where no portal answers. GTK's prefer-dark setting carries it to the native menus and
// dialogs, and WebKit passes it to every page as prefers-color-scheme.
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace tessel {

// Reads the stored choice, applies it and starts following the desktop's preference.
void install_appearance(GtkApplication* app);

// Applies and stores a View menu choice; false when `menu_id` is not one of the three.
bool choose_appearance(const std::string& menu_id);

// The stateful action the menu's item for `menu_id` stands for ("app.appearance::dark"), so the
// menu marks the current choice; none for other items.
inline constexpr const char* kAppearanceAction = "appearance";
std::optional<std::string> appearance_menu_target(const std::string& menu_id);

}  // namespace tessel
