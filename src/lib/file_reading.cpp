// Reading a whole document: regular files only, within the size limit, valid UTF-8.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "lib/file_access.h"
#include "lib/file_descriptors.h"
#include "lib/utf8.h"

namespace tessel {

using namespace file_io;

Outcome<std::string> read_file(const std::string& path) {
  if (has_nul(path)) return nul_in_path();
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  FileDescriptor file(open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return os_failure(errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return not_regular();
  try {
    Outcome<std::string> bytes = read_all(file.get());
    if (!bytes) return bytes;
    if (!is_valid_utf8(bytes.value())) return Failure{"stream did not contain valid UTF-8", 0, ErrorKind::not_utf8};
    return bytes;
  } catch (const std::bad_alloc&) {
    return os_failure(ENOMEM);
  } catch (const std::length_error&) {
    return os_failure(ENOMEM);
  }
}

}  // namespace tessel
