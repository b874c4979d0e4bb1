#pragma once
// The drafts journal: the newest Markdown of every document with unsaved changes, kept on
// disk so that a crash, a kill or a power cut loses at most the last moment of typing.
// One file per draft in ${XDG_STATE_HOME:-~/.local/state}/com.tessel.app/drafts/: a first
// line of JSON ({"path": file or null, "saved_at": UTC time, "base": the file when the draft
// began, "journal": the tag of the journal continuing it}), then the Markdown as it was.
// Edits since then are appended to `<id>.journal` (draft_journal.h) and folded into a new
// draft now and then. Beside each draft, `<id>.lock` is held (flock) by the running instance
// that writes it, so that no other instance offers or deletes it.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/draft_journal.h"
#include "lib/outcome.h"
#include "lib/windows.h"

namespace tessel {

// What a file was: enough to tell whether another program changed it since.
struct FileBase {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string hash;  // "fnv1a64:<16 hex digits>" of the bytes
  bool operator==(const FileBase&) const = default;
};

// The file at `path` now; none when nothing readable is there.
std::optional<FileBase> file_base(const std::string& path);

struct Draft {
  std::string id;
  std::optional<std::string> path;  // the document's file; none while untitled
  std::string saved_at;             // "2026-12-16T13:45:07Z"
  std::string markdown;
  // The file when the draft began (none: there was no file). Drafts of an older format
  // carry no base at all: base_known is false.
  std::optional<FileBase> base{};
  bool base_known = false;
  // Larger than any file Tessel opens: the Markdown was not read.
  bool too_large = false;
  // The journal that continues this Markdown; empty: none (drafts of an older format).
  std::string journal_tag{};
  // Edits read from the journal, and whether something after them was cut short.
  std::size_t journal_edits = 0;
  bool journal_torn = false;
};

// Whether the draft's file now differs from what it was when the draft began. A file that
// is gone is not "changed" here (the window marks it missing).
bool file_changed_since(const Draft& draft);

// An exclusive lock on a draft, held while this instance keeps the draft.
class DraftLock {
 public:
  DraftLock() = default;
  explicit DraftLock(int fd) : fd_(fd) {}
  DraftLock(DraftLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DraftLock& operator=(DraftLock&& other) noexcept;
  ~DraftLock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ${XDG_STATE_HOME:-$HOME/.local/state}/com.tessel.app/drafts, or none without a home folder.
std::optional<std::filesystem::path> drafts_dir(const EnvLookup& env);

class DraftsJournal {
 public:
  explicit DraftsJournal(std::optional<std::filesystem::path> dir) : dir_(std::move(dir)) {}

  const std::optional<std::filesystem::path>& dir() const { return dir_; }

  // Replaces the draft through a temporary file: a failed write leaves the previous draft
  // whole and no stray file behind. saved_at is filled in when empty.
  Status write(Draft draft) const;
  // Appends edits to the draft's journal and flushes them to the disk; `fresh` starts the
  // journal anew for the base tagged `tag`.
  Status append(const std::string& id, const std::string& tag, const std::vector<DraftEdit>& edits, bool fresh) const;
  // Removing a draft that is not there succeeds; its journal and lock go with it.
  Status remove(const std::string& id) const;
  // The base with its journal's edits applied. A draft larger than kReadLimitBytes comes back
  // too_large, without its Markdown.
  std::optional<Draft> read(const std::string& id) const;
  // Every draft on disk, oldest first; files that are not drafts are left alone.
  std::vector<Draft> all() const;
  // Removes the locks and journals left beside no draft, unless a running instance holds the
  // lock (it is about to write its draft).
  void sweep() const;
  // The draft's lock, or none while another running instance holds it.
  std::optional<DraftLock> claim(const std::string& id) const;
  std::optional<std::filesystem::path> file_of(const std::string& id) const;

  // Unique in this process and across launches.
  static std::string new_id();

 private:
  std::optional<std::filesystem::path> lock_of(const std::string& id) const;
  std::optional<std::filesystem::path> journal_of(const std::string& id) const;
  std::optional<std::filesystem::path> dir_;
};

// The drafts of this run's windows. Writing happens on a worker thread: the newest content
// of each window wins, and a discard overtakes a write still waiting.
class WindowDrafts {
 public:
  explicit WindowDrafts(DraftsJournal journal);
  ~WindowDrafts();
  WindowDrafts(const WindowDrafts&) = delete;
  WindowDrafts& operator=(const WindowDrafts&) = delete;

  void save(const std::string& label, std::optional<std::string> path, std::string markdown);
  // An edit of the content handed over before, whose Markdown was `size_before` bytes long.
  // False, changing nothing, when the window holds no such content: it must hand it all over.
  bool edit(const std::string& label, const std::optional<std::string>& path, DraftEdit edit,
            std::uint64_t size_before);
  // The document was saved or its changes thrown away.
  void discard(const std::string& label);
  // The window continues a draft written earlier (a recovered document), whose lock this
  // instance now holds.
  void adopt(const std::string& label, const Draft& draft, DraftLock lock);
  // Whether the window has a draft: handed over, adopted, and not discarded since.
  bool holds(const std::string& label) const;
  // The newest content handed over for the window, written or not.
  std::optional<Draft> latest(const std::string& label) const;
  // Returns once everything handed over so far is on disk (or has failed).
  void flush();
  // How many times the window has handed its content over, to see a fresh one arrive.
  unsigned saves(const std::string& label) const;
  // Called on the drafts' own thread when a window's draft fails to be written: once, and
  // not again until one of its drafts has been written since. An empty listener stops them.
  using FailureListener = std::function<void(const std::string& label, const Failure& failure)>;
  void on_failure(FailureListener listener);

  const DraftsJournal& journal() const { return journal_; }

 private:
  struct Pending {
    bool remove = false;
    std::optional<Draft> draft{};    // a new base
    std::vector<DraftEdit> edits{};  // then these, appended to its journal
  };
  // The base and the lock a draft keeps from its first write to its removal (worker side).
  struct Kept {
    std::optional<FileBase> base{};
    bool base_known = false;
    DraftLock lock;
    std::string journal_tag{};  // of the base on disk
    bool journal_started = false;
  };
  // How much the journal of a draft holds since its base (window side); none: the base on
  // disk has no journal of ours yet, so the next edit writes a base.
  struct Journaled {
    std::size_t records = 0;
    std::uint64_t bytes = 0;
  };
  void run();
  std::string id_for(const std::string& label);

  DraftsJournal journal_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<std::string, std::string> ids_;    // window label → draft id
  std::map<std::string, Draft> latest_;       // window label → newest content
  std::map<std::string, Pending> pending_;    // draft id → what to do with its file
  std::map<std::string, unsigned> saves_;     // window label → hand-overs so far
  std::map<std::string, Kept> kept_;          // draft id → its base and lock (worker side)
  std::map<std::string, Journaled> journaled_;  // draft id → its journal since the base
  std::set<std::string> failing_;             // window labels told of a failed write
  std::mutex listener_mutex_;
  FailureListener failure_listener_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tessel
