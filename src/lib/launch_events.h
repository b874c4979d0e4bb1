#pragma once
// Turns the shell's launch events into windows, or into staying alive.
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/shell.h"
#include "lib/windows.h"

namespace tessel {

// A file URI handed over by the system as a local path (invalid UTF-8 replaced by U+FFFD);
// none for other URIs.
std::optional<std::string> file_uri_to_path(const std::string& uri);

class LaunchEvents {
 public:
  LaunchEvents(Shell& shell, AppState& state, std::optional<std::filesystem::path> support_dir)
      : shell_(shell), state_(state), support_dir_(std::move(support_dir)) {}

  // The first activation of the process.
  void ready();
  void files_opened(const std::vector<std::string>& uris);
  // A later launch without files.
  void reopen();

 private:
  Shell& shell_;
  AppState& state_;
  std::optional<std::filesystem::path> support_dir_;
};

}  // namespace tessel
