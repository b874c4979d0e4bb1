/*
 * Tries the candidate folders in order and checks that each still exists before using it, except
 * home itself, the last resort. A remembered folder that was deleted is therefore passed over.
 */
#include "lib/dialog_folders.h"

#include <filesystem>
#include <system_error>

namespace tessel {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  // With an error code, a path that cannot be examined counts as no folder instead of throwing.
  return !path.empty() && fs::is_directory(path, ignored);
}

}  // namespace

std::string DialogFolders::start_folder(const std::string& document_path, const EnvLookup& env) const {
  if (!document_path.empty()) {
    const fs::path folder = fs::path(document_path).parent_path();
    if (is_folder(folder)) return folder.string();
  }
  if (last_ && is_folder(*last_)) return *last_;
  const auto home = env("HOME");
  if (!home || home->empty()) return "";
  if (is_folder(fs::path(*home) / "Documents")) return (fs::path(*home) / "Documents").string();
  return *home;
}

void DialogFolders::remember(const std::string& chosen, bool is_folder) {
  if (chosen.empty()) return;
  last_ = is_folder ? chosen : fs::path(chosen).parent_path().string();
}

}  // namespace tessel
