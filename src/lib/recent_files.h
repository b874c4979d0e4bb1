#pragma once
// File ▸ Open Recent: which of the desktop's recent documents the menu lists.
#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

inline constexpr std::size_t kRecentFilesShown = 10;

struct RecentFile {
  std::string uri;
  std::string name;      // shown in the menu
  std::int64_t used = 0;  // when last opened or saved (seconds)
  bool ours = false;      // Tessel opened or saved it
  bool exists = false;    // a local file that is still there
};

// Tessel's own files that still exist, the most recently used first, at most ten.
std::vector<RecentFile> recent_files_to_show(std::vector<RecentFile> files);

}  // namespace tessel
