/*
 * Creates document windows, presents the one that already holds a requested file, and decides what
 * the first window shows. open_window_later queues open_or_present, which falls back to
 * create_window, which takes its settings from window_settings. The label ties the parts together:
 * init record, shell window and document binding are all keyed by it. The remaining functions
 * locate the data folder and use a marker file in it to recognise a first launch.
 */
#include "lib/windows.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include "lib/config.h"
#include "lib/permissions.h"

namespace tessel {

namespace fs = std::filesystem;

WindowSettings window_settings(std::uint32_t n, std::uint16_t port) {
  const int k = static_cast<int>(n % 8);
  WindowSettings settings;
  settings.label = "win-" + std::to_string(n);
  settings.url = loopback_origin(port);
  settings.title = config::kProductName;
  settings.width = config::kWindowWidth;
  settings.height = config::kWindowHeight;
  settings.min_width = config::kWindowMinWidth;
  settings.min_height = config::kWindowMinHeight;
  // Window 9 gives k = 1 and lands at (168, 108); window 8 is back at (140, 80).
  settings.x = 140 + 28 * k;
  settings.y = 80 + 28 * k;
  return settings;
}

Outcome<std::string> create_window(Shell& shell, AppState& state, const WindowInit& init) {
  WindowSettings settings = window_settings(state.next_window_number(), state.port());
  // The file's name from the start: its page says it only once the file has arrived.
  if (init.path && !init.path->empty()) settings.title = fs::path(*init.path).filename().string();
  const std::string& label = settings.label;
  // Stored before the window is built, so the record is there however early the page asks.
  state.store_init(label, init);
  const Status built = shell.create_window(settings);
  if (!built) {
    state.take_init(label);  // no page will ever ask for it
    return built.failure();
  }
  // Bound only after the build succeeded, so a failed window never claims a file.
  if ((init.kind == WindowInit::Kind::file || init.kind == WindowInit::Kind::recovered) && init.path)
    state.documents.bind(label, *init.path);
  return label;
}

Outcome<std::string> open_or_present(Shell& shell, AppState& state, const WindowInit& init) {
  if (init.kind == WindowInit::Kind::file && init.path) {
    if (const auto open = state.documents.window_for(*init.path, shell.window_labels())) {
      shell.present(*open);
      return *open;
    }
  }
  return create_window(shell, state, init);
}

void open_window_later(Shell& shell, AppState& state, WindowInit init) {
  // The record moves into the closure, but shell and state are held by reference and must outlive
  // the queued call.
  shell.post_main([&shell, &state, init = std::move(init)] {
    const auto created = open_or_present(shell, state, init);
    if (!created) std::cerr << "Tessel: failed to create window: " << created.error() << '\n';
  });
}

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<fs::path> app_support_dir(const EnvLookup& env) {
  // An empty or relative XDG_DATA_HOME is invalid and must be ignored.
  if (const auto data_home = env("XDG_DATA_HOME"); data_home && fs::path(*data_home).is_absolute())
    return fs::path(*data_home) / config::kIdentifier;
  const auto home = env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / ".local" / "share" / config::kIdentifier;
}

WindowInit::Kind first_window_kind(const std::optional<fs::path>& support_dir) {
  if (!support_dir) return WindowInit::Kind::blank;
  const fs::path marker = *support_dir / config::kWelcomeMarker;
  struct stat info {};
  // lstat does not follow links, so even a dangling symlink counts as the marker.
  if (::lstat(marker.c_str(), &info) == 0) return WindowInit::Kind::blank;
  std::error_code ignored;
  fs::create_directories(*support_dir, ignored);
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << '1';
  // Closing flushes, so the stream's state below also reflects a failed write.
  out.close();
  return out ? WindowInit::Kind::welcome : WindowInit::Kind::blank;
}

}  // namespace tessel
