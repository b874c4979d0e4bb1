#include "lib/opening_files.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "lib/ascii.h"

namespace tessel {

std::optional<std::string> default_program_refusal(const std::string& path) {
  if (path.empty() || path.front() != '/') return "the path is not absolute";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
  if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return "it is a program, and links do not run programs";
  static const std::array<std::string, 6> kLaunchers = {".desktop", ".sh", ".bash", ".run", ".appimage", ".jar"};
  const std::string lower = ascii_lower(path);
  for (const auto& suffix : kLaunchers)
    if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
      return "it starts a program, and links do not run programs";
  return std::nullopt;
}

}  // namespace tessel
