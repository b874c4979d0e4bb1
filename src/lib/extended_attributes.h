#pragma once
// Carrying a file's extended attributes (user data, and the POSIX ACL stored as
// system.posix_acl_access) over to the file that replaces it.
#include <string>

namespace tessel {

// Copies every attribute of `from` (not following a final symbolic link) onto the open file
// `to`. security.* is left to the system, which labels new files itself. False, with errno
// set, when an attribute could not be carried over: the replacement would lose it.
bool copy_extended_attributes(const std::string& from, int to);

}  // namespace tessel
