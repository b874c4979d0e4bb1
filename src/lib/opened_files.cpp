#include "lib/opened_files.h"

namespace tessel {

void OpenedFiles::note_read(const std::string& label, const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (files_.count({label, path})) return;
  }
  const Outcome<OpenedFile> now = identify(path);
  if (!now) return;
  std::lock_guard lock(mutex_);
  files_.try_emplace({label, path}, now.value());
}

OpenedFile OpenedFiles::find(const std::string& label, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find({label, path});
  return found == files_.end() ? OpenedFile{} : found->second;
}

void OpenedFiles::remember(const std::string& label, const std::string& path, const OpenedFile& file) {
  std::lock_guard lock(mutex_);
  files_[{label, path}] = file;
}

}  // namespace tessel
