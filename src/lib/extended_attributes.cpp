/*
 * Copies attributes by listing the names, then reading and setting each value in turn; both reads
 * go through read_sized, which asks for the size first. A failure partway leaves the attributes
 * already set on `to`.
 */
#include "lib/extended_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessel {

namespace {

// The size may change between asking and reading; ask again then.
template <class Query>
bool read_sized(std::vector<char>& buffer, Query query) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = query(nullptr, 0);
    if (size < 0) return false;
    buffer.resize(static_cast<std::size_t>(size));
    // Stop here: a second call with size 0 would again only ask for the size.
    if (size == 0) return true;
    const ssize_t got = query(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

bool copy_extended_attributes(const std::string& from, int to) {
  std::vector<char> names;
  if (!read_sized(names, [&](char* data, std::size_t size) { return ::llistxattr(from.c_str(), data, size); })) {
    // A file system without attributes has none to lose.
    return errno == ENOTSUP;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    // Names lie end to end, each closed by a NUL: after "user.a" at 0 the next starts at 7.
    at += std::strlen(name) + 1;
    if (std::strncmp(name, "security.", 9) == 0) continue;
    if (!read_sized(value, [&](char* data, std::size_t size) { return ::lgetxattr(from.c_str(), name, data, size); })) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    // Flags 0 creates the attribute or replaces one already there.
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace tessel
