#pragma once
// The page's whole file access: read, write and rename a file by path.
#include <cstddef>
#include <string>

#include "lib/outcome.h"

namespace tessel {

// "{strerror text} (os error {errno})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The largest file read_file opens: far beyond any document the editor can hold, small
// enough that a huge or endless file is refused instead of eating the memory.
inline constexpr std::size_t kReadLimitBytes = std::size_t{64} << 20;  // 64 MiB

// The whole file as text; fails unless the bytes are valid UTF-8. Nothing is converted.
// Only regular files are read: a pipe, a device or a socket is refused with "not a regular
// file" at once (opening never waits for a writer), and so is a file over kReadLimitBytes.
Outcome<std::string> read_file(const std::string& path);

// Replaces the file (the target of a symbolic link) through a temporary file in the same
// folder, so a failed write leaves the old file as it was; the replacement keeps the mode,
// owner, extended attributes and ACL. Where a replacement cannot keep the file itself
// (more than one hard link, an owner or group we cannot give it, a folder we cannot write,
// an attribute we cannot copy, a symbolic link in a folder others can write), the file is
// written in place instead, after its old content has been copied to a new file in
// `backup_dir`; a write that fails then is undone from that copy, and the copy is kept (and
// named in the error) only if undoing fails too. An empty `backup_dir` means the default
// (see default_backup_dir). With create_new an existing file is refused with
// "File exists (os error 17)".
Status write_file(const std::string& path, const std::string& content, bool create_new = false,
                  const std::string& backup_dir = "");

// ${XDG_STATE_HOME:-$HOME/.local/state}/com.tessel.app/backups, or "" without a home folder.
std::string default_backup_dir();

// Never replaces another file: an existing `to` is refused with "File exists (os error 17)".
// Renaming a file onto itself (same path, or another case on a case-insensitive folder) succeeds.
// A file moved to another file system is copied, flushed, and only then removed from the first;
// a failure on the way leaves the original where it was and no partial copy.
Status rename_file(const std::string& from, const std::string& to);

namespace detail {
// The no-replace rename for file systems without renameat2(RENAME_NOREPLACE); public so the
// tests can run it on a file system that has it.
Status rename_without_replacing_fallback(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace tessel
