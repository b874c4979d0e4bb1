#pragma once
// The drafts journal: the newest Markdown of every document with unsaved changes, kept on
// disk so that a crash, a kill or a power cut loses at most the last second of typing.
// One file per draft in ${XDG_STATE_HOME:-~/.local/state}/com.tessel.app/drafts/: a first
// line of JSON ({"path": file or null, "saved_at": UTC time}), then the Markdown as it was.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/outcome.h"
#include "lib/windows.h"

namespace tessel {

struct Draft {
  std::string id;
  std::optional<std::string> path;  // the document's file; none while untitled
  std::string saved_at;             // "2026-12-16T13:45:07Z"
  std::string markdown;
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
  // Removing a draft that is not there succeeds.
  Status remove(const std::string& id) const;
  std::optional<Draft> read(const std::string& id) const;
  // Every draft on disk, oldest first; files that are not drafts are left alone.
  std::vector<Draft> all() const;

  // Unique in this process and across launches.
  static std::string new_id();

 private:
  std::optional<std::filesystem::path> file_of(const std::string& id) const;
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
  // The document was saved or its changes thrown away.
  void discard(const std::string& label);
  // The window continues a draft written earlier (a recovered document).
  void adopt(const std::string& label, const Draft& draft);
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
    std::optional<Draft> draft;  // none: remove the file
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
  std::set<std::string> failing_;             // window labels told of a failed write
  std::mutex listener_mutex_;
  FailureListener failure_listener_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tessel
