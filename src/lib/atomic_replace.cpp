// Saving by replacement: the new content goes to a temporary file in the same folder, which
// takes on the old file's identity and is renamed over it; where that cannot keep the file
// itself, the file is written in place instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/extended_attributes.h"
#include "lib/file_access.h"
#include "lib/file_descriptors.h"
#include "lib/in_place_write.h"

namespace tessel {

using namespace file_io;

namespace {

// The file a write should replace: `path` itself, or the end of its chain of symbolic links.
Outcome<std::string> follow_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (hops == 40) return os_failure(ELOOP);  // the kernel's own limit
    std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return os_failure(errno);
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return os_failure(ENOENT);
    current = target.front() == '/' ? target : folder_of(current) + "/" + target;
  }
}

// ".{name}.tessel-XXXXXXXX", cut to fit the longest name a folder entry may have.
std::string temporary_name(const std::string& name) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tessel-%08x", random_word());
  const std::size_t room = NAME_MAX - 1 - std::strlen(suffix);
  return "." + name.substr(0, room) + suffix;
}

// A temporary file in `dir`; removed on destruction unless it has been committed.
class TemporaryFile {
 public:
  TemporaryFile(int dir) : dir_(dir) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd.reset();
    if (!name.empty()) ::unlinkat(dir_, name.c_str(), 0);
  }

  Status create(const std::string& target_name, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = temporary_name(target_name);
      const int opened = open_retrying(dir_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (opened >= 0) {
        name = std::move(candidate);
        fd.reset(opened);
        return Done{};
      }
      if (errno != EEXIST) return os_failure(errno);
    }
    return os_failure(EEXIST);
  }

  void committed() { name.clear(); }

  FileDescriptor fd;
  std::string name;

 private:
  int dir_;
};

// Moves the finished temporary file to `name` only if nothing is there yet.
Status link_without_replacing(int dir, const std::string& temporary, const std::string& name) {
  if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return Done{};
  if (errno != EINVAL && errno != ENOSYS) return os_failure(errno);
  // No RENAME_NOREPLACE here: a hard link is just as atomic; the temporary name goes afterwards.
  if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return Done{};
  }
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return os_failure(error);
  // Neither: look, then rename. A file created in between would be replaced.
  struct stat info;
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return os_failure(EEXIST);
  if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) return os_failure(errno);
  return Done{};
}

// A folder whose others may swap a symbolic link in it between our look and our write.
bool others_may_write(const std::string& folder) {
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool is_symlink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The temporary file as the existing one: owner, group, mode, attributes. False when any
// of them cannot be given to it.
bool take_on_identity(int fd, const std::string& existing_path, const struct stat& existing) {
  // Owner first: changing it clears set-id bits. Giving a file away needs privilege.
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  struct stat now;
  if (::fstat(fd, &now) != 0 || now.st_uid != existing.st_uid || now.st_gid != existing.st_gid) return false;
  if (::fchmod(fd, existing.st_mode & 07777) != 0) return false;
  // After the mode: the ACL holds the group bits as its mask, and must have the last word.
  return copy_extended_attributes(existing_path, fd);
}

// Where the symbolic link at `path` points, as written in it.
std::string link_text(int dir, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(dir, name.c_str(), target, sizeof target);
  return length < 0 ? std::string("somewhere unknown") : std::string(target, static_cast<std::size_t>(length));
}

Failure swapped_for_link(int dir, const std::string& name, const std::string& shown) {
  return Failure{"\u201c" + shown + "\u201d has been replaced by a link to \u201c" + link_text(dir, name) +
                     "\u201d since it was opened; nothing was written there. Save it under another name to keep it.",
                 0, ErrorKind::changed_on_disk};
}

Failure not_the_opened_file(const std::string& shown) {
  return Failure{"\u201c" + shown + "\u201d has been replaced by someone else\u2019s file since it was opened; "
                     "nothing was written there. Save it under another name to keep it.",
                 0, ErrorKind::changed_on_disk};
}

Status write_replacing(const std::string& path, const std::string& content, bool create_new,
                       const std::string& backup_dir, OpenedFile* opened) {
  if (path.empty()) return os_failure(ENOENT);
  if (create_new) {
    // Like O_EXCL: any entry, a dangling symbolic link too, counts as existing.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return os_failure(EEXIST);
  }
  const bool guarded = opened && opened->known && !create_new;
  // A file that was no link when opened: its own name is written, never a link found there now.
  const bool exact = guarded && !opened->through_link;
  if (guarded && opened->through_link) {
    struct stat link;
    const Outcome<FileStamp> now = stamp_of(AT_FDCWD, path, false);
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || !now || !(now.value() == opened->entry))
      return Failure{"\u201c" + last_component(path) +
                         "\u201d is no longer the link it was opened through; nothing was written. "
                         "Save it under another name to keep it.",
                     0, ErrorKind::changed_on_disk};
  }
  std::string target = path;
  if (!create_new && !exact) {
    Outcome<std::string> followed = follow_links(path);
    if (!followed) return followed.failure();
    target = followed.value();
  }

  if (target.back() == '/') {
    // "name/" can only be a folder, which cannot be written as a file.
    struct stat info;
    if (::stat(target.c_str(), &info) != 0 && errno != ENOENT) return os_failure(errno);
    return os_failure(EISDIR);
  }
  const std::string folder = folder_of(target);
  const std::string name = last_component(target);

  // The folder is opened once, so the temporary file, the rename and the flush all meet the same one.
  FileDescriptor dir(open_retrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure(errno);
  const Outcome<FileStamp> folder_stamp = stamp_of(dir.get(), "", false);
  if (!folder_stamp) return folder_stamp.failure();
  if (exact && !(folder_stamp.value() == opened->folder)) {
    std::string now;
    struct stat link;
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char text[PATH_MAX];
      const ssize_t length = ::readlink(folder.c_str(), text, sizeof text);
      if (length > 0) now = " (it is now a link to \u201c" + std::string(text, static_cast<std::size_t>(length)) + "\u201d)";
    }
    return Failure{"the folder of \u201c" + name + "\u201d is not the one it was opened from" + now +
                       "; nothing was written. Save it under another name to keep it.",
                   0, ErrorKind::changed_on_disk};
  }

  struct stat existing;
  bool exists = ::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return os_failure(errno);
  // Another file stands where the opened one stood: it may be replaced, never written into.
  bool swapped = false;
  FileStamp written_file;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return os_failure(EISDIR);
    if (exact && S_ISLNK(existing.st_mode)) return swapped_for_link(dir.get(), name, name);
    // A pipe or a device could take the write and never finish it.
    if (!S_ISREG(existing.st_mode)) return not_regular();
    const Outcome<FileStamp> stamp = stamp_of(dir.get(), name, false);
    if (!stamp) return stamp.failure();
    swapped = exact && !(stamp.value() == opened->entry);
    // Replacing needs only the folder's permission; keep the file's own say over being written.
    if (::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return os_failure(errno);
  }
  const auto in_place = [&](int at, const std::string& which, bool follow) -> Status {
    if (swapped) return not_the_opened_file(name);
    return write_in_place_with_backup(at, which, follow, content, backup_dir, existing, written_file);
  };
  Status result = Done{};
  bool done = false;
  if (exists) {
    // Through a link others could swap, only the kernel's own lookup (which refuses links
    // planted by others in shared folders) may decide which file is written.
    if (path != target && is_symlink(path) && others_may_write(folder_of(path))) {
      result = in_place(AT_FDCWD, path, true);
      done = true;
    } else if (existing.st_nlink > 1) {
      result = in_place(dir.get(), name, false);
      done = true;
    }
  }

  if (!done) {
    TemporaryFile temporary(dir.get());
    // A new file gets 0666 less the umask (and any default ACL) from the kernel itself.
    if (Status created = temporary.create(name, exists ? 0600 : 0666); !created) {
      if (exists && (created.code() == EACCES || created.code() == EPERM)) {
        result = in_place(dir.get(), name, false);
        done = true;
      } else {
        return created;
      }
    }
    if (!done) {
      const int fd = temporary.fd.get();
      if (exists && !take_on_identity(fd, target, existing)) {
        temporary.fd.reset();
        result = in_place(dir.get(), name, false);
      } else {
        if (Status written = write_all(fd, content); !written) return written;
        if (fsync_retrying(fd) != 0) return os_failure(errno);
        Outcome<FileStamp> stamp = stamp_of(fd, "", false);
        if (!stamp) return stamp.failure();
        written_file = stamp.value();
        if (temporary.fd.close_checked() != 0) return os_failure(errno);

        if (create_new) {
          if (Status linked = link_without_replacing(dir.get(), temporary.name, name); !linked) return linked;
        } else if (::renameat(dir.get(), temporary.name.c_str(), dir.get(), name.c_str()) != 0) {
          return os_failure(errno);
        }
        temporary.committed();

        // Make the rename itself durable. Some file systems cannot flush a folder; that is no failure.
        if (fsync_retrying(dir.get()) != 0 && errno != EINVAL && errno != EOPNOTSUPP && errno != EROFS) {
          return os_failure(errno);
        }
      }
    }
  }
  if (!result) return result;

  if (opened && !(guarded && opened->through_link)) {
    // From now on the path names the file just written (or, when it was a link, still that link).
    if (!exact && path != target) {
      // Written through a link: from now on it is that link that must stay.
      const Outcome<OpenedFile> link = identify(path);
      if (link && link.value().through_link) *opened = link.value();
    } else {
      *opened = OpenedFile{true, false, folder_stamp.value(), written_file};
    }
  }
  return Done{};
}

}  // namespace

Status write_file(const std::string& path, const std::string& content, bool create_new,
                  const std::string& backup_dir, OpenedFile* opened) {
  if (has_nul(path)) return nul_in_path();
  try {
    return write_replacing(path, content, create_new, backup_dir, opened);
  } catch (const std::bad_alloc&) {
    return os_failure(ENOMEM);
  }
}

}  // namespace tessel
