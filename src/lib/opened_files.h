#pragma once
// Which file each window's document was opened from (and last saved to), by window and path,
// so that its saves go to that file and not to one put in its place meanwhile. Used from the
// threads that run file work.
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "lib/file_access.h"

namespace tessel {

class OpenedFiles {
 public:
  // Remembers what stands at `path` now, unless the window has a record of it already: the
  // first read is the opening; later reads (looking for changes on disk) change nothing.
  void note_read(const std::string& label, const std::string& path);
  // The record, unknown when there is none.
  OpenedFile find(const std::string& label, const std::string& path) const;
  void remember(const std::string& label, const std::string& path, const OpenedFile& file);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, OpenedFile> files_;
};

}  // namespace tessel
