#pragma once
// What reading, replacing, writing in place and renaming share: a descriptor that closes
// itself, calls that retry on EINTR, whole reads and writes, and path pieces.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/file_access.h"
#include "lib/outcome.h"

namespace tessel::file_io {

inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";
inline constexpr const char* kNotRegular = "not a regular file";

// The failure for a system error number, its text the system's own.
Failure os_failure(int error_number);
Failure nul_in_path();
Failure not_regular();

bool has_nul(const std::string& path);

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Closing is where some file systems report a failed write, so its error counts.
  int close_checked();

 private:
  int fd_;
};

int open_retrying(int dir, const char* path, int flags, mode_t mode = 0);
int fsync_retrying(int fd);

// Reads to end of file, from the start. The size from fstat is only a hint: files grow, and
// /proc files claim 0. More than `limit` bytes is refused.
Outcome<std::string> read_all(int fd, std::size_t limit = kReadLimitBytes);
// All bytes, in as many writes as it takes.
Status write_all(int fd, const std::string& content);

// The folder part of a path ("." without one) and the last component.
std::string folder_of(const std::string& path);
std::string last_component(const std::string& path);
bool same_file(const struct stat& a, const struct stat& b);
// Random enough for names nobody else guesses at once.
std::uint32_t random_word();

}  // namespace tessel::file_io
