// Telling one file from another that took its place: device, inode, owner and birth time.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "lib/file_access.h"
#include "lib/file_descriptors.h"

namespace tessel {

using namespace file_io;

Outcome<FileStamp> stamp_of(int dir, const std::string& name, bool follow) {
  struct statx info;
  // An empty name needs AT_EMPTY_PATH, which makes statx describe `dir` itself.
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(dir, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return os_failure(errno);
  FileStamp stamp;
  stamp.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  stamp.inode = info.stx_ino;
  stamp.owner = info.stx_uid;
  // Without a recorded birth time both fields stay 0, so such stamps are told apart by device,
  // inode and owner alone.
  if (info.stx_mask & STATX_BTIME) {
    stamp.born_seconds = info.stx_btime.tv_sec;
    stamp.born_nanoseconds = info.stx_btime.tv_nsec;
  }
  return stamp;
}

Outcome<OpenedFile> identify(const std::string& path) {
  if (has_nul(path)) return nul_in_path();
  struct stat entry;
  // An empty path fails here, before stamp_of could take it as the current folder.
  if (::lstat(path.c_str(), &entry) != 0) return os_failure(errno);
  // Links are followed for the folder but not for the entry, so a link at "notes/a.md" is stamped
  // as the link, not as its target.
  const Outcome<FileStamp> folder = stamp_of(AT_FDCWD, folder_of(path), true);
  if (!folder) return folder.failure();
  const Outcome<FileStamp> stamp = stamp_of(AT_FDCWD, path, false);
  if (!stamp) return stamp.failure();
  return OpenedFile{true, S_ISLNK(entry.st_mode), folder.value(), stamp.value()};
}

}  // namespace tessel
