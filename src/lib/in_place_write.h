#pragma once
// Writing a file where it stands, for when replacing it could not keep the file itself.
#include <sys/stat.h>

#include <string>

#include "lib/file_access.h"

namespace tessel::file_io {

// Writes the regular file `name` in `dir` (following a link at it when `follow`) where it
// stands, so its inode (links, owner, attributes) stays. The old content goes to a new file in
// `backup_dir` first; a failed write puts it back, and the copy is kept (named in the
// failure's `backup`) only when that fails too. `expected` is the file looked at before:
// another one opened instead is not written. `written_file` becomes the file's stamp.
Status write_in_place_with_backup(int dir, const std::string& name, bool follow, const std::string& content,
                                  const std::string& backup_dir, const struct stat& expected, FileStamp& written_file);

}  // namespace tessel::file_io
