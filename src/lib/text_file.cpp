#include "lib/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

bool looks_binary(const std::string& path) {
  // Never waits on a pipe or a device: only a regular file is looked at.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool binary = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[8192];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    for (ssize_t i = 0; i < count; ++i)
      if (buffer[i] == '\0') binary = true;
  }
  ::close(fd);
  return binary;
}

}  // namespace tessel
