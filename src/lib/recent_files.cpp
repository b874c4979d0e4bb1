/*
 * Filters, sorts and cuts the desktop's recent list for the menu.
 */
#include "lib/recent_files.h"

#include <algorithm>

namespace tessel {

std::vector<RecentFile> recent_files_to_show(std::vector<RecentFile> files) {
  std::erase_if(files, [](const RecentFile& file) { return !file.ours || !file.exists; });
  // Stable, so files used in the same second keep the order they came in.
  std::stable_sort(files.begin(), files.end(), [](const RecentFile& a, const RecentFile& b) { return a.used > b.used; });
  if (files.size() > kRecentFilesShown) files.resize(kRecentFilesShown);
  return files;
}

}  // namespace tessel
