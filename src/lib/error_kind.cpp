/*
 * Maps system error numbers to an ErrorKind and an ErrorKind to its wire name. The enum's value is
 * the index into protocol::kErrorKinds, so the two must keep the same order.
 */
#include "lib/error_kind.h"

#include <cerrno>
#include <cstddef>

namespace tessel {

std::string_view error_kind_name(ErrorKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // The cast turns a negative value into a huge one, so this single bound catches both ends.
  return index < protocol::kErrorKinds.size() ? protocol::kErrorKinds[index] : "internal";
}

ErrorKind kind_of_errno(int error_number) {
  switch (error_number) {
    case 0: return ErrorKind::internal;
    case ENOENT: return ErrorKind::not_found;
    case ENOTDIR: return ErrorKind::not_a_folder;
    case EISDIR: return ErrorKind::is_a_folder;
    case EACCES:
    case EPERM: return ErrorKind::permission;
    case EROFS: return ErrorKind::read_only;
    case ENOSPC:
    case EDQUOT: return ErrorKind::disk_full;
    case EFBIG: return ErrorKind::too_large;
    case ESPIPE: return ErrorKind::not_a_regular_file;
    case EEXIST: return ErrorKind::conflict;
    case ENAMETOOLONG: return ErrorKind::name_too_long;
    case ETXTBSY:
    case EBUSY: return ErrorKind::busy;
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ENODEV: return ErrorKind::unavailable;
    case ENOMEM: return ErrorKind::out_of_memory;
    case EINVAL: return ErrorKind::invalid_argument;
    // Any number not listed, such as EIO, falls here.
    default: return ErrorKind::io;
  }
}

}  // namespace tessel
