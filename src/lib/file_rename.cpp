// Renaming without ever replacing another file, also across file systems.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/extended_attributes.h"
#include "lib/file_access.h"
#include "lib/file_descriptors.h"

namespace tessel {

using namespace file_io;

namespace {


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

Status rename_file(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return nul_in_path();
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
  if (has_nul(from) || has_nul(to)) return nul_in_path();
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
