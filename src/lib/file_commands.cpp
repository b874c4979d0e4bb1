#include "lib/file_commands.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string_view>

namespace tessel {

namespace {

constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kWriteZero = "failed to write whole buffer";

// Whichever strerror_r the C library declares: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerror_result(int, const char* buffer) { return buffer; }

Failure os_failure(int error_number) { return Failure{os_error_text(error_number)}; }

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

// Unicode's table of well-formed byte sequences: no overlongs, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      // Runs of ASCII dominate Markdown; skip them eight bytes at a time.
      while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & 0x8080808080808080ull) break;
        i += 8;
      }
      while (i < size && bytes[i] < 0x80) ++i;
      continue;
    }
    const unsigned char lead = bytes[i];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Reads to end of file. The size from fstat is only a hint: files grow, and /proc files claim 0.
Outcome<std::string> read_all(int fd) {
  struct stat info;
  std::size_t hint = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) hint = static_cast<std::size_t>(info.st_size);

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
      buffer.resize(std::max(buffer.size() * 2, used + static_cast<std::size_t>(got) + 65536));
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

// Devices and pipes are not files to replace: write into them as they are.
Status write_in_place(int dir, const std::string& name, const std::string& content) {
  FileDescriptor file(open_retrying(dir, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!file.valid()) return os_failure(errno);
  Status written = write_all(file.get(), content);
  if (!written) return written;
  if (file.close_checked() != 0) return os_failure(errno);
  return Done{};
}

Status write_replacing(const std::string& path, const std::string& content, bool create_new) {
  if (path.empty()) return os_failure(ENOENT);
  if (create_new) {
    // Like O_EXCL: any entry, a dangling symbolic link too, counts as existing.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return os_failure(EEXIST);
  }
  std::string target = path;
  if (!create_new) {
    Outcome<std::string> followed = follow_links(path);
    if (!followed) return Failure{followed.error()};
    target = followed.value();
  }

  if (target.back() == '/') {
    // "name/" can only be a folder, which cannot be written as a file.
    struct stat info;
    if (::stat(target.c_str(), &info) != 0 && errno != ENOENT) return os_failure(errno);
    return os_failure(EISDIR);
  }
  const std::string folder = folder_of(target);
  const std::string name = target.substr(target.find_last_of('/') + 1);

  // The folder is opened once, so the temporary file, the rename and the flush all meet the same one.
  FileDescriptor dir(open_retrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure(errno);

  struct stat existing;
  bool exists = ::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return os_failure(errno);
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return os_failure(EISDIR);
    if (!S_ISREG(existing.st_mode)) return write_in_place(dir.get(), name, content);
    // Replacing needs only the folder's permission; keep the file's own say over being written.
    if (::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
  }

  TemporaryFile temporary(dir.get());
  // A new file gets 0666 less the umask (and any default ACL) from the kernel itself.
  if (Status created = temporary.create(name, exists ? 0600 : 0666); !created) return created;
  const int fd = temporary.fd.get();
  if (exists) {
    // Owner first: changing it clears set-id bits. Giving a file away needs privilege; keep ours then.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return os_failure(errno);
  }
  if (Status written = write_all(fd, content); !written) return written;
  if (fsync_retrying(fd) != 0) return os_failure(errno);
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
  FileDescriptor file(open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return os_failure(errno);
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

Status write_file(const std::string& path, const std::string& content, bool create_new) {
  if (has_nul(path)) return Failure{kNulInPath};
  try {
    return write_replacing(path, content, create_new);
  } catch (const std::bad_alloc&) {
    return os_failure(ENOMEM);
  }
}

Status rename_file(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return Failure{kNulInPath};
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Done{};
  const int error = errno;
  if (error == EINVAL || error == ENOSYS) return detail::rename_without_replacing_fallback(from, to);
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
