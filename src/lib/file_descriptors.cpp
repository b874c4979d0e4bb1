/*
 * Wraps the system calls that file reading and writing rest on, so that an interrupted open, read,
 * write or fsync is repeated and other errors come back as a Failure or through errno. Errors from
 * read and write pass through os_failure, which pairs the system's text with the number. The open
 * and fsync wrappers return the raw result instead, so their callers must read errno before
 * another call changes it. Descriptors taken as plain integers stay the caller's to close;
 * FileDescriptor closes the one it holds.
 */
#include "lib/file_descriptors.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace tessel {

namespace {

// Whichever strerror_r the C library declares: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerror_result(int, const char* buffer) { return buffer; }

Failure too_large() {
  return Failure{"the file is larger than " + std::to_string(kReadLimitBytes >> 20) + " MiB, more than Tessel opens",
                 EFBIG};
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  const char* text = strerror_result(::strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

namespace file_io {

Failure os_failure(int error_number) { return Failure{os_error_text(error_number), error_number}; }
Failure nul_in_path() { return Failure{kNulInPath, 0, ErrorKind::invalid_argument}; }
Failure not_regular() { return Failure{kNotRegular, 0, ErrorKind::not_a_regular_file}; }

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int FileDescriptor::close_checked() {
  // The field is cleared before closing, so the destructor cannot close the same number again
  // after it has been reused for another file, even when close reports an error.
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd);
}

int open_retrying(int dir, const char* path, int flags, mode_t mode) {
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

Outcome<std::string> read_all(int fd, std::size_t limit) {
  struct stat info;
  std::size_t hint = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) hint = static_cast<std::size_t>(info.st_size);
  // Refusing on the reported size comes before the resize, so a huge file costs no allocation.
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
      // A file of exactly `limit` bytes passes: its probe returns 0 and ends the loop above, while
      // one byte more lands here.
      if (used + static_cast<std::size_t>(got) > limit) return too_large();
      // With a hint of 0 and 100 bytes probed, the buffer grows to 65636. Capping at `limit` still
      // leaves room for the probed bytes, because the check above ensured used + got fits.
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
  // Drops the zero-filled tail left when the file ended before the buffer was full.
  buffer.resize(used);
  return buffer;
}

Status write_all(int fd, const std::string& content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t wrote = ::write(fd, data, std::min<std::size_t>(left, SSIZE_MAX));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (wrote == 0) return Failure{"failed to write whole buffer", 0, ErrorKind::io};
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

// Without a slash, npos + 1 wraps to 0 and the whole path is returned; "a/" gives an empty name.
std::string last_component(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::uint32_t random_word() {
  std::uint32_t word = 0;
  // GRND_NONBLOCK fails rather than waits while the system's random pool is not ready; the counter
  // then keeps calls within the same second apart.
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == sizeof word) return word;
  static std::atomic<std::uint32_t> counter{0};
  return static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(std::time(nullptr)) ^
         counter.fetch_add(0x9E3779B9u);
}

}  // namespace file_io

}  // namespace tessel
