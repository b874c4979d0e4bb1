#include "lib/drafts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <tuple>

#include <nlohmann/json.hpp>

#include "lib/config.h"
#include "lib/file_access.h"

namespace tessel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = ".draft";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kJournalSuffix = ".journal";
// A journal is folded into a new base once it holds this many edits, or more bytes than the
// base itself (and at least kFoldBytes): reading a draft back stays quick.
constexpr std::size_t kFoldRecords = 512;
constexpr std::uint64_t kFoldBytes = std::uint64_t{1} << 20;
// A header longer than this is not a draft's.
constexpr std::size_t kHeaderLimit = std::size_t{1} << 20;

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Ids are made here, but a file name is built from one only when it cannot leave the folder.
bool valid_id(const std::string& id) {
  return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Failure failed(const char* what, int error_number) {
  return Failure{std::string("the draft could not be ") + what + ": " + os_error_text(error_number), error_number};
}

std::optional<FileBase> parse_base(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("size") || !json["size"].is_number_unsigned() ||
      !json.contains("mtime_ns") || !json["mtime_ns"].is_number_integer() || !json.contains("hash") ||
      !json["hash"].is_string())
    return std::nullopt;
  return FileBase{json["size"].get<std::uint64_t>(), json["mtime_ns"].get<std::int64_t>(),
                  json["hash"].get<std::string>()};
}

// The draft's first line: everything but the Markdown.
std::optional<Draft> parse_header(const std::string& id, const std::string& line) {
  const auto header = nlohmann::json::parse(line, nullptr, false);
  if (header.is_discarded() || !header.is_object() || header.value("tessel_draft", 0) != 1) return std::nullopt;
  Draft draft;
  draft.id = id;
  if (header.contains("path") && header["path"].is_string()) draft.path = header["path"].get<std::string>();
  draft.saved_at = header.value("saved_at", std::string());
  if (header.contains("journal") && header["journal"].is_string()) draft.journal_tag = header["journal"].get<std::string>();
  if (header.contains("base")) {
    draft.base_known = true;
    draft.base = parse_base(header["base"]);
  }
  return draft;
}

std::int64_t mtime_ns_of(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

void sync_dir(const fs::path& dir) {
  if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

std::string fnv1a64(int fd) {
  std::uint64_t hash = 14695981039346656037ull;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ull;
    }
  }
  char text[40];
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// "2026-12-16T13:45:07Z" in seconds since the epoch; none when it is not such a time.
std::optional<std::int64_t> utc_seconds(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (!end || *end != '\0') return std::nullopt;
  return static_cast<std::int64_t>(timegm(&parts));
}

}  // namespace

std::optional<fs::path> drafts_dir(const EnvLookup& env) {
  // An empty or relative XDG_STATE_HOME is invalid and must be ignored.
  if (const auto state_home = env("XDG_STATE_HOME"); state_home && fs::path(*state_home).is_absolute())
    return fs::path(*state_home) / config::kIdentifier / "drafts";
  const auto home = env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / ".local" / "state" / config::kIdentifier / "drafts";
}

std::string DraftsJournal::new_id() {
  static std::atomic<unsigned> counter{0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return std::to_string(ms) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

std::optional<fs::path> DraftsJournal::file_of(const std::string& id) const {
  if (!dir_ || !valid_id(id)) return std::nullopt;
  return *dir_ / (id + kSuffix);
}

std::optional<fs::path> DraftsJournal::lock_of(const std::string& id) const {
  if (!dir_ || !valid_id(id)) return std::nullopt;
  return *dir_ / (id + kLockSuffix);
}

std::optional<fs::path> DraftsJournal::journal_of(const std::string& id) const {
  if (!dir_ || !valid_id(id)) return std::nullopt;
  return *dir_ / (id + kJournalSuffix);
}

std::optional<DraftLock> DraftsJournal::claim(const std::string& id) const {
  const auto file = lock_of(id);
  if (!file) return std::nullopt;
  std::error_code error;
  fs::create_directories(*dir_, error);
  // Another instance's sweep may remove the file between our open and our lock: a lock on a
  // file no longer named is nobody's, so take the one that is named now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::cerr << "Tessel: the draft's lock could not be made: " << os_error_text(errno) << '\n';
      return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(file->c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return DraftLock(fd);
    ::close(fd);
  }
  std::cerr << "Tessel: the draft's lock kept being removed while it was taken\n";
  return std::nullopt;
}

void DraftsJournal::sweep() const {
  if (!dir_) return;
  std::error_code error;
  std::vector<std::string> ids;
  for (const auto& entry : fs::directory_iterator(*dir_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > std::string(kLockSuffix).size() && name.ends_with(kLockSuffix))
      ids.push_back(name.substr(0, name.size() - std::string(kLockSuffix).size()));
  }
  for (const std::string& id : ids) {
    const auto lock = claim(id);
    if (!lock) continue;  // its owner runs
    std::error_code ignored;
    if (fs::exists(*file_of(id), ignored)) continue;
    // Removed while held, so an instance that opened it a moment ago fails to lock it
    // rather than holding a lock nobody else can see.
    if (const auto journal = journal_of(id)) ::unlink(journal->c_str());
    ::unlink(lock_of(id)->c_str());
  }
}

DraftLock& DraftLock::operator=(DraftLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DraftLock::~DraftLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileBase> file_base(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  FileBase base{static_cast<std::uint64_t>(info.st_size), mtime_ns_of(info), {}};
  // A file too large to open can only be told apart by its size and time.
  if (base.size <= kReadLimitBytes) base.hash = fnv1a64(fd);
  ::close(fd);
  return base;
}

bool file_changed_since(const Draft& draft) {
  if (!draft.path) return false;
  struct stat info {};
  if (::stat(draft.path->c_str(), &info) != 0) return false;
  if (!draft.base_known) {
    // An older draft knows only when it was last written: a file written after that was
    // changed by another program (a save of ours would have removed the draft).
    const auto saved = utc_seconds(draft.saved_at);
    return !saved || info.st_mtim.tv_sec > *saved;
  }
  if (!draft.base) return true;  // there was no file when the draft began
  if (static_cast<std::uint64_t>(info.st_size) != draft.base->size) return true;
  if (mtime_ns_of(info) == draft.base->mtime_ns) return false;
  const auto now = file_base(*draft.path);
  return !now || now->hash.empty() || now->hash != draft.base->hash;
}

Status DraftsJournal::write(Draft draft) const {
  const auto file = file_of(draft.id);
  if (!file) return Failure{"the draft has no place to go"};
  if (draft.saved_at.empty()) draft.saved_at = utc_now();
  std::error_code error;
  fs::create_directories(*dir_, error);
  if (error) return failed("stored", error.value());
  ::chmod(dir_->c_str(), 0700);  // drafts are as private as the documents they copy

  nlohmann::json header = {{"tessel_draft", 1},
                           {"path", draft.path ? nlohmann::json(*draft.path) : nlohmann::json(nullptr)},
                           {"saved_at", draft.saved_at}};
  if (draft.base_known)
    header["base"] = draft.base ? nlohmann::json{{"size", draft.base->size},
                                                 {"mtime_ns", draft.base->mtime_ns},
                                                 {"hash", draft.base->hash}}
                                : nlohmann::json(nullptr);
  if (!draft.journal_tag.empty()) header["journal"] = draft.journal_tag;
  const std::string head = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::string temporary = (*dir_ / ("." + draft.id + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failed("stored", errno);
  const bool written = write_all(fd, head) && write_all(fd, draft.markdown) && ::fsync(fd) == 0;
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int reason = written ? errno : write_error;
    ::unlink(temporary.c_str());
    return failed("written", reason);
  }
  if (::rename(temporary.c_str(), file->c_str()) != 0) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    return failed("stored", reason);
  }
  // The rename itself must reach the disk too, or a power cut could undo it.
  sync_dir(*dir_);
  // The journal of the previous base is never replayed on this one (its tag differs): it goes.
  if (const auto journal = journal_of(draft.id)) ::unlink(journal->c_str());
  return Done{};
}

Status DraftsJournal::append(const std::string& id, const std::string& tag, const std::vector<DraftEdit>& edits,
                             bool fresh) const {
  const auto file = journal_of(id);
  if (!file) return Failure{"the draft has no place to go"};
  std::string bytes = fresh ? journal_header(tag) : std::string();
  for (const DraftEdit& edit : edits) bytes += journal_record(edit);
  const int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0600);
  if (fd < 0) return failed("stored", errno);
  const bool written = write_all(fd, bytes) && ::fdatasync(fd) == 0;
  const int write_error = errno;
  if (::close(fd) != 0 || !written) return failed("written", written ? errno : write_error);
  if (fresh) sync_dir(*dir_);
  return Done{};
}

Status DraftsJournal::remove(const std::string& id) const {
  const auto file = file_of(id);
  if (!file) return Done{};
  if (::unlink(file->c_str()) != 0 && errno != ENOENT) return failed("removed", errno);
  if (const auto journal = journal_of(id)) ::unlink(journal->c_str());
  // The lock goes after the draft: whoever takes the lock then finds no draft to offer.
  if (const auto lock = lock_of(id)) ::unlink(lock->c_str());
  return Done{};
}

std::optional<Draft> DraftsJournal::read(const std::string& id) const {
  const auto file = file_of(id);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  char c;
  while (in.get(c) && c != '\n') {
    if (line.size() >= kHeaderLimit) return std::nullopt;
    line.push_back(c);
  }
  if (!in) return std::nullopt;  // no newline: not a whole draft
  auto draft = parse_header(id, line);
  if (!draft) return std::nullopt;
  std::error_code error;
  const auto size = fs::file_size(*file, error);
  if (error) return std::nullopt;
  if (size - line.size() - 1 > kReadLimitBytes) {
    draft->too_large = true;
    return draft;
  }
  draft->markdown.assign(std::istreambuf_iterator<char>(in), {});
  if (draft->journal_tag.empty()) return draft;
  std::ifstream journal_in(*journal_of(id), std::ios::binary);
  if (!journal_in) return draft;  // no edits since the base
  const std::string journal(std::istreambuf_iterator<char>(journal_in), {});
  const JournalReplay replay = replay_journal(journal, draft->journal_tag, draft->markdown, kReadLimitBytes);
  draft->journal_edits = replay.applied;
  // A record cut short by a crash mid-write is dropped: the edits before it stand.
  draft->journal_torn = replay.torn;
  if (replay.too_large) {
    draft->too_large = true;
    draft->markdown.clear();
  }
  return draft;
}

std::vector<Draft> DraftsJournal::all() const {
  std::vector<Draft> drafts;
  if (!dir_) return drafts;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*dir_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= std::string(kSuffix).size() || !name.ends_with(kSuffix)) continue;
    if (!entry.is_regular_file(error)) continue;
    const std::string id = name.substr(0, name.size() - std::string(kSuffix).size());
    if (auto draft = read(id)) drafts.push_back(std::move(*draft));
  }
  std::sort(drafts.begin(), drafts.end(),
            [](const Draft& a, const Draft& b) { return std::tie(a.saved_at, a.id) < std::tie(b.saved_at, b.id); });
  return drafts;
}

WindowDrafts::WindowDrafts(DraftsJournal journal) : journal_(std::move(journal)), worker_([this] { run(); }) {}

WindowDrafts::~WindowDrafts() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::string WindowDrafts::id_for(const std::string& label) {
  auto found = ids_.find(label);
  if (found == ids_.end()) found = ids_.emplace(label, DraftsJournal::new_id()).first;
  return found->second;
}

void WindowDrafts::save(const std::string& label, std::optional<std::string> path, std::string markdown) {
  {
    std::lock_guard lock(mutex_);
    const std::string id = id_for(label);
    Draft draft{id, std::move(path), utc_now(), std::move(markdown)};
    latest_[label] = draft;
    ++saves_[label];
    pending_[id] = Pending{false, std::move(draft), {}};
    journaled_[id] = Journaled{};
  }
  wake_.notify_all();
}

bool WindowDrafts::edit(const std::string& label, const std::optional<std::string>& path, DraftEdit edit,
                        std::uint64_t size_before) {
  {
    std::lock_guard lock(mutex_);
    const auto latest = latest_.find(label);
    if (latest == latest_.end() || latest->second.markdown.size() != size_before) return false;
    Draft& draft = latest->second;
    const std::uint64_t record_bytes = edit.text.size() + 64;
    if (!apply_edit(draft.markdown, edit)) return false;
    draft.saved_at = utc_now();
    ++saves_[label];
    Pending& pending = pending_[draft.id];
    pending.remove = false;
    const auto journaled = journaled_.find(draft.id);
    const bool fold = draft.path != path || journaled == journaled_.end() ||
                      journaled->second.records + 1 >= kFoldRecords ||
                      journaled->second.bytes + record_bytes >= std::max<std::uint64_t>(kFoldBytes, draft.markdown.size());
    draft.path = path;
    if (fold || pending.draft) {
      // A new base (or one still waiting) takes the edit in: nothing to append.
      pending.draft = draft;
      pending.edits.clear();
      journaled_[draft.id] = Journaled{};
    } else {
      pending.edits.push_back(std::move(edit));
      ++journaled->second.records;
      journaled->second.bytes += record_bytes;
    }
  }
  wake_.notify_all();
  return true;
}

void WindowDrafts::discard(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    latest_.erase(label);
    const auto found = ids_.find(label);
    if (found == ids_.end()) return;
    pending_[found->second] = Pending{true, std::nullopt, {}};
    journaled_.erase(found->second);
    ids_.erase(found);
  }
  wake_.notify_all();
}

void WindowDrafts::adopt(const std::string& label, const Draft& draft, DraftLock held) {
  std::lock_guard lock(mutex_);
  ids_[label] = draft.id;
  latest_[label] = draft;
  // Its first edit writes a base of our own: the journal on disk may end in a torn record.
  journaled_.erase(draft.id);
  kept_[draft.id] = Kept{draft.base, draft.base_known, std::move(held)};
}

std::optional<Draft> WindowDrafts::latest(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto found = latest_.find(label);
  if (found == latest_.end()) return std::nullopt;
  Draft draft = found->second;
  if (const auto kept = kept_.find(draft.id); kept != kept_.end()) {
    draft.base = kept->second.base;
    draft.base_known = kept->second.base_known;
  }
  return draft;
}

bool WindowDrafts::holds(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return latest_.count(label) != 0;
}

void WindowDrafts::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

unsigned WindowDrafts::saves(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto found = saves_.find(label);
  return found == saves_.end() ? 0 : found->second;
}

void WindowDrafts::on_failure(FailureListener listener) {
  // Waits for a call under way: once this returns, the old listener is never called again.
  std::lock_guard lock(listener_mutex_);
  failure_listener_ = std::move(listener);
}

void WindowDrafts::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) {
      if (stopping_) return;
      continue;
    }
    auto next = pending_.begin();
    const std::string id = next->first;
    Pending work = std::move(next->second);
    pending_.erase(next);
    busy_ = true;
    if (!work.remove && !kept_.count(id)) {
      // A new draft: its lock before its file, so no other instance ever sees it unowned,
      // and what its file is now, the base its changes are made against.
      lock.unlock();
      Kept kept;
      if (auto claimed = journal_.claim(id)) kept.lock = std::move(*claimed);
      kept.base_known = true;
      if (work.draft && work.draft->path) kept.base = file_base(*work.draft->path);
      lock.lock();
      kept_.emplace(id, std::move(kept));
    }
    Kept* kept = work.remove ? nullptr : &kept_.at(id);
    if (work.draft) {
      work.draft->base = kept->base;
      work.draft->base_known = kept->base_known;
      work.draft->journal_tag = new_journal_tag();
    }
    lock.unlock();
    const bool writing = !work.remove;
    Status done = Done{};
    if (work.remove) {
      done = journal_.remove(id);
    } else {
      // The kept entry stays while this runs: only this thread erases it.
      if (work.draft) {
        // Edits made after this base must never land in the journal of an older one.
        kept->journal_tag.clear();
        std::string tag = work.draft->journal_tag;
        done = journal_.write(std::move(*work.draft));
        if (done) {
          kept->journal_tag = std::move(tag);
          kept->journal_started = false;
        }
      }
      if (done && !work.edits.empty()) {
        done = kept->journal_tag.empty() ? Status(Failure{"the draft's journal has no base"})
                                         : journal_.append(id, kept->journal_tag, work.edits, !kept->journal_started);
        if (done) kept->journal_started = true;
      }
    }
    if (!done) std::cerr << "Tessel: " << done.error() << '\n';
    lock.lock();
    if (!writing && done) kept_.erase(id);
    // What reached the disk is unknown: the next edit writes a whole base again.
    if (writing && !done) journaled_.erase(id);
    if (writing) {
      std::string label;
      for (const auto& [window, window_id] : ids_)
        if (window_id == id) label = window;
      if (done) {
        failing_.erase(label);
      } else if (!label.empty() && failing_.insert(label).second) {
        lock.unlock();
        {
          std::lock_guard listening(listener_mutex_);
          if (failure_listener_) failure_listener_(label, done.failure());
        }
        lock.lock();
      }
    }
    busy_ = false;
    if (pending_.empty()) idle_.notify_all();
  }
}

}  // namespace tessel
