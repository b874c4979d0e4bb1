#pragma once
// The page's whole file access: read, write and rename a file by path.
#include <string>

#include "lib/outcome.h"

namespace tessel {

// "{strerror text} (os error {errno})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The whole file as text; fails unless the bytes are valid UTF-8. Nothing is converted.
Outcome<std::string> read_file(const std::string& path);

// Replaces the file (the target of a symbolic link) through a temporary file in the same
// folder, so a failed write leaves the old file as it was. With create_new an existing
// file is refused with "File exists (os error 17)".
Status write_file(const std::string& path, const std::string& content, bool create_new = false);

// Never replaces another file: an existing `to` is refused with "File exists (os error 17)".
// Renaming a file onto itself (same path, or another case on a case-insensitive folder) succeeds.
Status rename_file(const std::string& from, const std::string& to);

namespace detail {
// The no-replace rename for file systems without renameat2(RENAME_NOREPLACE); public so the
// tests can run it on a file system that has it.
Status rename_without_replacing_fallback(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace tessel
