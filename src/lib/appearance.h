#pragma once
// The window's light or dark appearance: the user's choice (follow the desktop, or
// always light or dark), kept in a small settings file between runs.
#include <filesystem>
#include <optional>
#include <string>

#include "lib/windows.h"

namespace tessel {

enum class Appearance { system, light, dark };

// "system", "light", "dark"; anything else is none.
std::optional<Appearance> parse_appearance(const std::string& text);
std::string appearance_name(Appearance appearance);

// The View menu's items for the three choices: "appearanceSystem", "appearanceLight", "appearanceDark".
std::optional<Appearance> appearance_of_menu_id(const std::string& id);

// $XDG_CONFIG_HOME/com.tessel.app/settings.ini, else ~/.config/com.tessel.app/settings.ini.
std::optional<std::filesystem::path> settings_file(const EnvLookup& env);

// The stored choice; "system" when the file or the line is missing or unreadable.
Appearance read_appearance(const std::filesystem::path& file);

// Stores the choice, keeping the file's other lines; false when it cannot be written.
bool write_appearance(const std::filesystem::path& file, Appearance appearance);

// Whether windows should be dark, given the choice and the desktop's own preference.
bool prefers_dark(Appearance appearance, bool desktop_prefers_dark);

}  // namespace tessel
