#pragma once
// The page's whole file access: read, write and rename a file by path.
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "lib/outcome.h"

namespace tessel {

// "{strerror text} (os error {errno})", e.g. "No such file or directory (os error 2)": a
// failure's detail, for logs; code decides by its kind.
std::string os_error_text(int error_number);

// The largest file read_file opens: far beyond any document the editor can hold, small
// enough that a huge or endless file is refused instead of eating the memory.
inline constexpr std::size_t kReadLimitBytes = std::size_t{64} << 20;  // 64 MiB

// The whole file as text; fails unless the bytes are valid UTF-8. Nothing is converted.
// Only regular files are read: a pipe, a device or a socket is refused with "not a regular
// file" at once (opening never waits for a writer), and so is a file over kReadLimitBytes.
Outcome<std::string> read_file(const std::string& path);

// Which file a document's path named when the document took it on, so that a later save can
// tell that file from one (or a symbolic link) put in its place since.
// One file, told apart from any other: inode numbers are reused as soon as a file is
// deleted, so its owner and birth time (where the file system keeps one) count too.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  long long born_seconds = 0;
  unsigned born_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of `name` in folder `dir` (AT_FDCWD, or an empty name for `dir` itself);
// `follow` follows a symbolic link at the last component.
Outcome<FileStamp> stamp_of(int dir, const std::string& name, bool follow);

struct OpenedFile {
  bool known = false;         // false: nothing recorded yet; the path is taken as it stands
  bool through_link = false;  // the path itself was a symbolic link: saves go through it
  FileStamp folder;           // the folder the path names
  FileStamp entry;            // the entry at the path: the link itself, or the file
};

// What stands at `path` now; fails when nothing does.
Outcome<OpenedFile> identify(const std::string& path);

// Replaces the file (the target of a symbolic link) through a temporary file in the same
// folder, so a failed write leaves the old file as it was; the replacement keeps the mode,
// owner, extended attributes and ACL. Where a replacement cannot keep the file itself
// (more than one hard link, an owner or group we cannot give it, a folder we cannot write,
// an attribute we cannot copy, a symbolic link in a folder others can write), the file is
// written in place instead, after its old content has been copied to a new file in
// `backup_dir`; a write that fails then is undone from that copy, and the copy is kept (and
// named in the failure's `backup`) only if undoing fails too. An empty `backup_dir` means
// the default (see default_backup_dir). With create_new an existing file is refused as a
// conflict (EEXIST). Only regular files are written: a pipe, a device or a socket is refused
// before anything is written.
//
// With a known `opened`, the path must still name that file: a file that was no link when
// opened is never written through one (a link put in its place is refused, naming its
// target), its folder must be the same folder, and another file put in its place is only ever
// replaced, never written into. A path that was a link when opened must still be that link.
// On success `opened` describes the file now there (and becomes known).
Status write_file(const std::string& path, const std::string& content, bool create_new = false,
                  const std::string& backup_dir = "", OpenedFile* opened = nullptr);

// ${XDG_STATE_HOME:-$HOME/.local/state}/com.tessel.app/backups, or "" without a home folder.
std::string default_backup_dir();

// Never replaces another file: an existing `to` is refused as a conflict (EEXIST).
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
