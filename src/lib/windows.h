#pragma once
// Document windows: creating them with their init record, and the first window of a launch.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/app_state.h"
#include "lib/outcome.h"
#include "lib/shell.h"

namespace tessel {

// The settings of window number n (cascade of 8 steps of 28 points from (140, 80)).
WindowSettings window_settings(std::uint32_t n, std::uint16_t port);

// Main thread. Stores the record under a fresh label and builds the window; returns the label.
Outcome<std::string> create_window(Shell& shell, AppState& state, const WindowInit& init);

// Main thread. For a file that a window already holds, presents that window and returns its
// label; otherwise create_window.
Outcome<std::string> open_or_present(Shell& shell, AppState& state, const WindowInit& init);

// Queues open_or_present on the main loop and returns at once; failures go to standard error.
void open_window_later(Shell& shell, AppState& state, WindowInit init);

// ${XDG_DATA_HOME:-$HOME/.local/share}/com.tessel.app, or none without a home folder.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
std::optional<std::filesystem::path> app_support_dir(const EnvLookup& env);
EnvLookup process_environment();

// "welcome" exactly once per account: writes the marker on the way. Any failure gives "blank".
WindowInit::Kind first_window_kind(const std::optional<std::filesystem::path>& support_dir);

}  // namespace tessel
