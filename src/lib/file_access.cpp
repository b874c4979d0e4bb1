#include "lib/file_access.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>

#include "lib/config.h"
#include "lib/extended_attributes.h"
#include "lib/utf8.h"

namespace tessel {

namespace {

constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kWriteZero = "failed to write whole buffer";
constexpr const char* kNotRegular = "not a regular file";
// The code of a refusal because the path leads elsewhere than when the document was opened;
// its text names where, for the person to read.
constexpr int kSwapped = ELOOP;

// Whichever strerror_r the C library declares: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerror_result(int, const char* buffer) { return buffer; }

Failure os_failure(int error_number) { return Failure{os_error_text(error_number), error_number}; }

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closing is where some file systems report a failed write, so its error counts.
  int close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

int open_retrying(int dir, const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(dir, path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int fsync_retrying(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

Failure too_large() {
  return Failure{"the file is larger than " + std::to_string(kReadLimitBytes >> 20) + " MiB, more than Tessel opens",
                 EFBIG};
}

// Reads to end of file, from the start. The size from fstat is only a hint: files grow, and
// /proc files claim 0. More than `limit` bytes is refused.
Outcome<std::string> read_all(int fd, std::size_t limit = kReadLimitBytes) {
  struct stat info;
  std::size_t hint = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) hint = static_cast<std::size_t>(info.st_size);
  if (hint > limit) return too_large();

  std::string buffer;
  buffer.resize(hint);
  std::size_t used = 0;
  for (;;) {
    if (used == buffer.size()) {
      // Full: probe with a small read before growing, so an exact hint costs no reallocation.
      char probe[4096];
      const ssize_t got = ::read(fd, probe, sizeof probe);
      if (got < 0) {
        if (errno == EINTR) continue;
        return os_failure(errno);
      }
      if (got == 0) break;
      if (used + static_cast<std::size_t>(got) > limit) return too_large();
      buffer.resize(std::min(std::max(buffer.size() * 2, used + static_cast<std::size_t>(got) + 65536), limit));
      std::memcpy(buffer.data() + used, probe, static_cast<std::size_t>(got));
      used += static_cast<std::size_t>(got);
      continue;
    }
    const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  buffer.resize(used);
  return buffer;
}

// All bytes, in as many writes as it takes.
Status write_all(int fd, const std::string& content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t wrote = ::write(fd, data, std::min<std::size_t>(left, SSIZE_MAX));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (wrote == 0) return Failure{kWriteZero};
    data += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  return Done{};
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write should replace: `path` itself, or the end of its chain of symbolic links.
Outcome<std::string> follow_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (hops == 40) return os_failure(ELOOP);  // the kernel's own limit
    std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return os_failure(errno);
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return os_failure(ENOENT);
    current = target.front() == '/' ? target : folder_of(current) + "/" + target;
  }
}

std::uint32_t random_word() {
  std::uint32_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == sizeof word) return word;
  static std::atomic<std::uint32_t> counter{0};
  return static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(std::time(nullptr)) ^
         counter.fetch_add(0x9E3779B9u);
}

// ".{name}.tessel-XXXXXXXX", cut to fit the longest name a folder entry may have.
std::string temporary_name(const std::string& name) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tessel-%08x", random_word());
  const std::size_t room = NAME_MAX - 1 - std::strlen(suffix);
  return "." + name.substr(0, room) + suffix;
}

// A temporary file in `dir`; removed on destruction unless it has been committed.
class TemporaryFile {
 public:
  TemporaryFile(int dir) : dir_(dir) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd.reset();
    if (!name.empty()) ::unlinkat(dir_, name.c_str(), 0);
  }

  Status create(const std::string& target_name, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = temporary_name(target_name);
      const int opened = open_retrying(dir_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (opened >= 0) {
        name = std::move(candidate);
        fd.reset(opened);
        return Done{};
      }
      if (errno != EEXIST) return os_failure(errno);
    }
    return os_failure(EEXIST);
  }

  void committed() { name.clear(); }

  FileDescriptor fd;
  std::string name;

 private:
  int dir_;
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Moves the finished temporary file to `name` only if nothing is there yet.
Status link_without_replacing(int dir, const std::string& temporary, const std::string& name) {
  if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return Done{};
  if (errno != EINVAL && errno != ENOSYS) return os_failure(errno);
  // No RENAME_NOREPLACE here: a hard link is just as atomic; the temporary name goes afterwards.
  if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return Done{};
  }
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return os_failure(error);
  // Neither: look, then rename. A file created in between would be replaced.
  struct stat info;
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return os_failure(EEXIST);
  if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) return os_failure(errno);
  return Done{};
}

// All of `content` from the start of the file, cut to its length, and flushed.
Status overwrite(int fd, const std::string& content) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return os_failure(errno);
  if (Status written = write_all(fd, content); !written) return written;
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return os_failure(errno);
  if (fsync_retrying(fd) != 0) return os_failure(errno);
  return Done{};
}

// A new file in `folder` holding `content`, flushed; answers its path.
Outcome<std::string> write_backup(const std::string& folder, const std::string& name, const std::string& content) {
  if (folder.empty()) return Failure{"there is no folder for backups (HOME is not set)"};
  std::error_code ignored;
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
    const std::string candidate = std::string(stamp) + suffix + "-" + name.substr(0, NAME_MAX - 40);
    FileDescriptor file(open_retrying(dir.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.valid()) {
      if (errno == EEXIST) continue;
      return os_failure(errno);
    }
    Status written = write_all(file.get(), content);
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

// Writes a regular file where it stands, so its inode (links, owner, attributes) stays. The
// old content goes to a backup first; a failed write puts it back.
// `expected` is the file looked at before: another one opened instead is not written.
Status write_in_place_with_backup(int dir, const std::string& name, bool follow, const std::string& content,
                                  const std::string& backup_dir, const struct stat& expected, FileStamp& written_file) {
  FileDescriptor file(
      open_retrying(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW)));
  if (!file.valid()) return os_failure(errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return Failure{kNotRegular};
  if (info.st_dev != expected.st_dev || info.st_ino != expected.st_ino)
    return Failure{"the file was replaced while it was being saved; nothing was written", kSwapped};
  Outcome<FileStamp> stamp = stamp_of(file.get(), "", false);
  if (!stamp) return stamp.failure();
  written_file = stamp.value();
  Outcome<std::string> old = read_all(file.get(), SIZE_MAX);
  if (!old) return old.failure();
  Outcome<std::string> backup = write_backup(backup_dir.empty() ? default_backup_dir() : backup_dir,
                                             name.substr(name.find_last_of('/') + 1), old.value());
  if (!backup) {
    Failure failure = backup.failure();
    failure.message = "the old content could not be backed up before writing in place: " + failure.message;
    return failure;
  }
  Status written = overwrite(file.get(), content);
  if (!written) {
    Failure failure = written.failure();
    if (!overwrite(file.get(), old.value())) failure.message += "; the previous content is in " + backup.value();
    else ::unlink(backup.value().c_str());
    return failure;
  }
  ::unlink(backup.value().c_str());
  return Done{};
}

// A folder whose others may swap a symbolic link in it between our look and our write.
bool others_may_write(const std::string& folder) {
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool is_symlink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The temporary file as the existing one: owner, group, mode, attributes. False when any
// of them cannot be given to it.
bool take_on_identity(int fd, const std::string& existing_path, const struct stat& existing) {
  // Owner first: changing it clears set-id bits. Giving a file away needs privilege.
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  struct stat now;
  if (::fstat(fd, &now) != 0 || now.st_uid != existing.st_uid || now.st_gid != existing.st_gid) return false;
  if (::fchmod(fd, existing.st_mode & 07777) != 0) return false;
  // After the mode: the ACL holds the group bits as its mask, and must have the last word.
  return copy_extended_attributes(existing_path, fd);
}

std::string last_component(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Where the symbolic link at `path` points, as written in it.
std::string link_text(int dir, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(dir, name.c_str(), target, sizeof target);
  return length < 0 ? std::string("somewhere unknown") : std::string(target, static_cast<std::size_t>(length));
}

Failure swapped_for_link(int dir, const std::string& name, const std::string& shown) {
  return Failure{"\u201c" + shown + "\u201d has been replaced by a link to \u201c" + link_text(dir, name) +
                     "\u201d since it was opened; nothing was written there. Save it under another name to keep it.",
                 kSwapped};
}

Failure not_the_opened_file(const std::string& shown) {
  return Failure{"\u201c" + shown + "\u201d has been replaced by someone else\u2019s file since it was opened; "
                     "nothing was written there. Save it under another name to keep it.",
                 kSwapped};
}

Status write_replacing(const std::string& path, const std::string& content, bool create_new,
                       const std::string& backup_dir, OpenedFile* opened) {
  if (path.empty()) return os_failure(ENOENT);
  if (create_new) {
    // Like O_EXCL: any entry, a dangling symbolic link too, counts as existing.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return os_failure(EEXIST);
  }
  const bool guarded = opened && opened->known && !create_new;
  // A file that was no link when opened: its own name is written, never a link found there now.
  const bool exact = guarded && !opened->through_link;
  if (guarded && opened->through_link) {
    struct stat link;
    const Outcome<FileStamp> now = stamp_of(AT_FDCWD, path, false);
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || !now || !(now.value() == opened->entry))
      return Failure{"\u201c" + last_component(path) +
                         "\u201d is no longer the link it was opened through; nothing was written. "
                         "Save it under another name to keep it.",
                     kSwapped};
  }
  std::string target = path;
  if (!create_new && !exact) {
    Outcome<std::string> followed = follow_links(path);
    if (!followed) return followed.failure();
    target = followed.value();
  }

  if (target.back() == '/') {
    // "name/" can only be a folder, which cannot be written as a file.
    struct stat info;
    if (::stat(target.c_str(), &info) != 0 && errno != ENOENT) return os_failure(errno);
    return os_failure(EISDIR);
  }
  const std::string folder = folder_of(target);
  const std::string name = last_component(target);

  // The folder is opened once, so the temporary file, the rename and the flush all meet the same one.
  FileDescriptor dir(open_retrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure(errno);
  const Outcome<FileStamp> folder_stamp = stamp_of(dir.get(), "", false);
  if (!folder_stamp) return folder_stamp.failure();
  if (exact && !(folder_stamp.value() == opened->folder)) {
    std::string now;
    struct stat link;
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char text[PATH_MAX];
      const ssize_t length = ::readlink(folder.c_str(), text, sizeof text);
      if (length > 0) now = " (it is now a link to \u201c" + std::string(text, static_cast<std::size_t>(length)) + "\u201d)";
    }
    return Failure{"the folder of \u201c" + name + "\u201d is not the one it was opened from" + now +
                       "; nothing was written. Save it under another name to keep it.",
                   kSwapped};
  }

  struct stat existing;
  bool exists = ::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return os_failure(errno);
  // Another file stands where the opened one stood: it may be replaced, never written into.
  bool swapped = false;
  FileStamp written_file;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return os_failure(EISDIR);
    if (exact && S_ISLNK(existing.st_mode)) return swapped_for_link(dir.get(), name, name);
    // A pipe or a device could take the write and never finish it.
    if (!S_ISREG(existing.st_mode)) return Failure{kNotRegular};
    const Outcome<FileStamp> stamp = stamp_of(dir.get(), name, false);
    if (!stamp) return stamp.failure();
    swapped = exact && !(stamp.value() == opened->entry);
    // Replacing needs only the folder's permission; keep the file's own say over being written.
    if (::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
  }
  const auto in_place = [&](int at, const std::string& which, bool follow) -> Status {
    if (swapped) return not_the_opened_file(name);
    return write_in_place_with_backup(at, which, follow, content, backup_dir, existing, written_file);
  };
  Status result = Done{};
  bool done = false;
  if (exists) {
    // Through a link others could swap, only the kernel's own lookup (which refuses links
    // planted by others in shared folders) may decide which file is written.
    if (path != target && is_symlink(path) && others_may_write(folder_of(path))) {
      result = in_place(AT_FDCWD, path, true);
      done = true;
    } else if (existing.st_nlink > 1) {
      result = in_place(dir.get(), name, false);
      done = true;
    }
  }

  if (!done) {
    TemporaryFile temporary(dir.get());
    // A new file gets 0666 less the umask (and any default ACL) from the kernel itself.
    if (Status created = temporary.create(name, exists ? 0600 : 0666); !created) {
      if (exists && (created.code() == EACCES || created.code() == EPERM)) {
        result = in_place(dir.get(), name, false);
        done = true;
      } else {
        return created;
      }
    }
    if (!done) {
      const int fd = temporary.fd.get();
      if (exists && !take_on_identity(fd, target, existing)) {
        temporary.fd.reset();
        result = in_place(dir.get(), name, false);
      } else {
        if (Status written = write_all(fd, content); !written) return written;
        if (fsync_retrying(fd) != 0) return os_failure(errno);
        Outcome<FileStamp> stamp = stamp_of(fd, "", false);
        if (!stamp) return stamp.failure();
        written_file = stamp.value();
        if (temporary.fd.close_checked() != 0) return os_failure(errno);

        if (create_new) {
          if (Status linked = link_without_replacing(dir.get(), temporary.name, name); !linked) return linked;
        } else if (::renameat(dir.get(), temporary.name.c_str(), dir.get(), name.c_str()) != 0) {
          return os_failure(errno);
        }
        temporary.committed();

        // Make the rename itself durable. Some file systems cannot flush a folder; that is no failure.
        if (fsync_retrying(dir.get()) != 0 && errno != EINVAL && errno != EOPNOTSUPP && errno != EROFS) {
          return os_failure(errno);
        }
      }
    }
  }
  if (!result) return result;

  if (opened && !(guarded && opened->through_link)) {
    // From now on the path names the file just written (or, when it was a link, still that link).
    if (!exact && path != target) {
      // Written through a link: from now on it is that link that must stay.
      const Outcome<OpenedFile> link = identify(path);
      if (link && link.value().through_link) *opened = link.value();
    } else {
      *opened = OpenedFile{true, false, folder_stamp.value(), written_file};
    }
  }
  return Done{};
}

// Moves a regular file to another file system: copy, flush, then remove the original. Until
// the original is gone the copy is removed on any failure, so exactly one of them remains.
Status move_across_file_systems(const std::string& from, const std::string& to) {
  FileDescriptor source(open_retrying(AT_FDCWD, from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!source.valid()) return os_failure(errno == ELOOP ? EXDEV : errno);
  struct stat info;
  if (::fstat(source.get(), &info) != 0) return os_failure(errno);
  if (!S_ISREG(info.st_mode)) return os_failure(EXDEV);  // folders and devices are not moved by copying

  const std::string folder = folder_of(to);
  const std::string name = to.substr(to.find_last_of('/') + 1);
  FileDescriptor dir(open_retrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure(errno);
  FileDescriptor copy(open_retrying(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!copy.valid()) return os_failure(errno);
  const auto fail = [&](int error) {
    copy.reset();
    ::unlinkat(dir.get(), name.c_str(), 0);
    return os_failure(error);
  };
  for (off_t left = info.st_size; left > 0;) {
    const ssize_t sent = ::sendfile(copy.get(), source.get(), nullptr, static_cast<std::size_t>(left));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return fail(errno);
    if (sent == 0) break;  // the file shrank meanwhile; the loop below takes the rest
    left -= sent;
  }
  for (;;) {  // whatever was appended meanwhile
    char chunk[65536];
    const ssize_t got = ::read(source.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno);
    if (got == 0) break;
    if (Status written = write_all(copy.get(), std::string(chunk, static_cast<std::size_t>(got))); !written)
      return fail(written.code() ? written.code() : EIO);
  }
  if (::fchown(copy.get(), info.st_uid, info.st_gid) != 0) (void)::fchown(copy.get(), static_cast<uid_t>(-1), info.st_gid);
  if (::fchmod(copy.get(), info.st_mode & 07777) != 0) return fail(errno);
  (void)copy_extended_attributes(from, copy.get());  // the other file system may not hold them all
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  (void)::futimens(copy.get(), times);
  if (fsync_retrying(copy.get()) != 0) return fail(errno);
  if (copy.close_checked() != 0) {
    const int error = errno;
    ::unlinkat(dir.get(), name.c_str(), 0);
    return os_failure(error);
  }
  if (fsync_retrying(dir.get()) != 0 && errno != EINVAL && errno != EOPNOTSUPP && errno != EROFS) {
    const int error = errno;
    ::unlinkat(dir.get(), name.c_str(), 0);
    return os_failure(error);
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(dir.get(), name.c_str(), 0);
    return os_failure(error);
  }
  FileDescriptor source_dir(open_retrying(AT_FDCWD, folder_of(from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (source_dir.valid()) (void)fsync_retrying(source_dir.get());
  return Done{};
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  const char* text = strerror_result(::strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Outcome<std::string> read_file(const std::string& path) {
  if (has_nul(path)) return Failure{kNulInPath};
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  FileDescriptor file(open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return os_failure(errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return Failure{kNotRegular};
  try {
    Outcome<std::string> bytes = read_all(file.get());
    if (!bytes) return bytes;
    if (!is_valid_utf8(bytes.value())) return Failure{kNotUtf8};
    return bytes;
  } catch (const std::bad_alloc&) {
    return os_failure(ENOMEM);
  } catch (const std::length_error&) {
    return os_failure(ENOMEM);
  }
}

Outcome<FileStamp> stamp_of(int dir, const std::string& name, bool follow) {
  struct statx info;
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(dir, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return os_failure(errno);
  FileStamp stamp;
  stamp.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  stamp.inode = info.stx_ino;
  stamp.owner = info.stx_uid;
  if (info.stx_mask & STATX_BTIME) {
    stamp.born_seconds = info.stx_btime.tv_sec;
    stamp.born_nanoseconds = info.stx_btime.tv_nsec;
  }
  return stamp;
}

Outcome<OpenedFile> identify(const std::string& path) {
  if (has_nul(path)) return Failure{kNulInPath};
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0) return os_failure(errno);
  const Outcome<FileStamp> folder = stamp_of(AT_FDCWD, folder_of(path), true);
  if (!folder) return folder.failure();
  const Outcome<FileStamp> stamp = stamp_of(AT_FDCWD, path, false);
  if (!stamp) return stamp.failure();
  return OpenedFile{true, S_ISLNK(entry.st_mode), folder.value(), stamp.value()};
}

Status write_file(const std::string& path, const std::string& content, bool create_new,
                  const std::string& backup_dir, OpenedFile* opened) {
  if (has_nul(path)) return Failure{kNulInPath};
  try {
    return write_replacing(path, content, create_new, backup_dir, opened);
  } catch (const std::bad_alloc&) {
    return os_failure(ENOMEM);
  }
}

std::string default_backup_dir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/" + config::kIdentifier + "/backups";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return "";
  return std::string(home) + "/.local/state/" + config::kIdentifier + "/backups";
}

Status rename_file(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return Failure{kNulInPath};
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Done{};
  const int error = errno;
  if (error == EXDEV) return move_across_file_systems(from, to);
  if (error == EINVAL || error == ENOSYS) {
    Status moved = detail::rename_without_replacing_fallback(from, to);
    if (!moved && moved.code() == EXDEV) return move_across_file_systems(from, to);
    return moved;
  }
  if (error != EEXIST) return os_failure(error);
  // `to` may be `from` itself: the same path, another hard link, or another case of the
  // name on a case-insensitive folder. A plain rename is safe then and changes only the name.
  struct stat source, destination;
  if (::lstat(from.c_str(), &source) == 0 && ::lstat(to.c_str(), &destination) == 0 &&
      same_file(source, destination)) {
    if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
    return Done{};
  }
  return os_failure(EEXIST);
}

namespace detail {

Status rename_without_replacing_fallback(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return Failure{kNulInPath};
  struct stat source;
  if (::lstat(from.c_str(), &source) != 0) return os_failure(errno);
  struct stat destination;
  if (::lstat(to.c_str(), &destination) == 0) {
    if (!same_file(source, destination)) return os_failure(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
    return Done{};
  }
  if (!S_ISDIR(source.st_mode)) {
    // link() refuses an existing `to` atomically; dropping the old name completes the move.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
      if (::unlink(from.c_str()) == 0) return Done{};
      const int error = errno;
      ::unlink(to.c_str());
      return os_failure(error);
    }
    const int error = errno;
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) return os_failure(error);
  }
  // Folders, and file systems without hard links: the check above is all that can be done.
  if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
  return Done{};
}

}  // namespace detail

}  // namespace tessel
