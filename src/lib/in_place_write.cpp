// Writing a file in place, with its old content kept aside until the new one is safely down.
#include "lib/in_place_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "lib/config.h"
#include "lib/file_descriptors.h"

namespace tessel {

namespace file_io {

namespace {

// All of `content` from the start of the file, cut to its length, and flushed.
Status overwrite(int fd, const std::string& content) {
  // The same descriptor is written a second time when the old content is put back, and that pass
  // starts wherever the failed one stopped, so the offset is reset first.
  if (::lseek(fd, 0, SEEK_SET) != 0) return os_failure(errno);
  if (Status written = write_all(fd, content); !written) return written;
  // Writing alone leaves a longer file's tail: with 10 old bytes and 4 new ones, bytes 4 to 9
  // would stay behind.
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return os_failure(errno);
  // The caller deletes the backup once this succeeds, so the new content has to be on disk by
  // then.
  if (fsync_retrying(fd) != 0) return os_failure(errno);
  return Done{};
}

// A new file in `folder` holding `content`, flushed; answers its path.
Outcome<std::string> write_backup(const std::string& folder, const std::string& name, const std::string& content) {
  if (folder.empty()) return Failure{"there is no folder for backups (HOME is not set)", 0, ErrorKind::not_found};
  std::error_code ignored;
  // The error can be ignored because opening the folder below fails if it could not be made. Only
  // the parents are created here, so that the last folder gets its own mode.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
  ::mkdir(folder.c_str(), 0700);  // the old content of any file saved: the user's eyes only
  FileDescriptor dir(open_retrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure(errno);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", random_word());
    // The stamp takes 15 bytes, the suffix 9 and the dash 1. With a NAME_MAX of 255 the name is
    // cut to 215 bytes, which makes 240 at most.
    const std::string candidate = std::string(stamp) + suffix + "-" + name.substr(0, NAME_MAX - 40);
    FileDescriptor file(open_retrying(dir.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.valid()) {
      // O_EXCL never opens an existing backup, so a taken name just leads to another random
      // suffix.
      if (errno == EEXIST) continue;
      return os_failure(errno);
    }
    Status written = write_all(file.get(), content);
    // Each step runs only if the one before succeeded, so `written` keeps the first error.
    if (written && fsync_retrying(file.get()) != 0) written = os_failure(errno);
    if (written && file.close_checked() != 0) written = os_failure(errno);
    if (!written) {
      ::unlinkat(dir.get(), candidate.c_str(), 0);
      return written.failure();
    }
    (void)fsync_retrying(dir.get());
    return folder + "/" + candidate;
  }
  return os_failure(EEXIST);
}

}  // namespace

// The order protects the content: the file's identity is checked, its old content read and the
// backup flushed before the first byte is overwritten. A return before that point leaves the file
// untouched.
Status write_in_place_with_backup(int dir, const std::string& name, bool follow, const std::string& content,
                                  const std::string& backup_dir, const struct stat& expected, FileStamp& written_file) {
  FileDescriptor file(
      open_retrying(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW)));
  if (!file.valid()) return os_failure(errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return not_regular();
  // Inode numbers are unique only within one device, so both must match.
  if (info.st_dev != expected.st_dev || info.st_ino != expected.st_ino)
    return Failure{"the file was replaced while it was being saved; nothing was written", 0,
                   ErrorKind::changed_on_disk};
  Outcome<FileStamp> stamp = stamp_of(file.get(), "", false);
  if (!stamp) return stamp.failure();
  written_file = stamp.value();
  Outcome<std::string> old = read_all(file.get(), SIZE_MAX);
  if (!old) return old.failure();
  // A bare name has no slash, and npos + 1 wraps to 0, so it is used whole; "docs/a.md" gives
  // "a.md".
  Outcome<std::string> backup = write_backup(backup_dir.empty() ? default_backup_dir() : backup_dir,
                                             name.substr(name.find_last_of('/') + 1), old.value());
  if (!backup) {
    Failure failure = backup.failure();
    failure.detail = "the old content could not be backed up before writing in place: " + failure.detail;
    return failure;
  }
  Status written = overwrite(file.get(), content);
  if (!written) {
    Failure failure = written.failure();
    // The old content is restored from memory through the same descriptor. The failure reported
    // stays that of the first write, even if this one fails too.
    if (!overwrite(file.get(), old.value())) {
      failure.detail += "; the previous content is in " + backup.value();
      failure.backup = backup.value();
    } else {
      ::unlink(backup.value().c_str());
    }
    return failure;
  }
  ::unlink(backup.value().c_str());
  return Done{};
}

}  // namespace file_io

// An absolute XDG_STATE_HOME wins; a relative one is ignored in favour of HOME. The empty answer
// makes write_backup refuse, and with it the save.
std::string default_backup_dir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/" + config::kIdentifier + "/backups";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return "";
  return std::string(home) + "/.local/state/" + config::kIdentifier + "/backups";
}

}  // namespace tessel
