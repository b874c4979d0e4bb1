#include "lib/drafts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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
  return Failure{std::string("the draft could not be ") + what + ": " + os_error_text(error_number)};
}

std::optional<Draft> parse_draft(const std::string& id, const std::string& text) {
  const auto newline = text.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  const auto header = nlohmann::json::parse(text.substr(0, newline), nullptr, false);
  if (header.is_discarded() || !header.is_object() || header.value("tessel_draft", 0) != 1) return std::nullopt;
  Draft draft;
  draft.id = id;
  if (header.contains("path") && header["path"].is_string()) draft.path = header["path"].get<std::string>();
  draft.saved_at = header.value("saved_at", std::string());
  draft.markdown = text.substr(newline + 1);
  return draft;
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
  if (const int dir_fd = ::open(dir_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return Done{};
}

Status DraftsJournal::remove(const std::string& id) const {
  const auto file = file_of(id);
  if (!file) return Done{};
  if (::unlink(file->c_str()) != 0 && errno != ENOENT) return failed("removed", errno);
  return Done{};
}

std::optional<Draft> DraftsJournal::read(const std::string& id) const {
  const auto file = file_of(id);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return parse_draft(id, text);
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
    pending_[id] = Pending{std::move(draft)};
  }
  wake_.notify_all();
}

void WindowDrafts::discard(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    latest_.erase(label);
    const auto found = ids_.find(label);
    if (found == ids_.end()) return;
    pending_[found->second] = Pending{std::nullopt};
    ids_.erase(found);
  }
  wake_.notify_all();
}

void WindowDrafts::adopt(const std::string& label, const Draft& draft) {
  std::lock_guard lock(mutex_);
  ids_[label] = draft.id;
  latest_[label] = draft;
}

std::optional<Draft> WindowDrafts::latest(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto found = latest_.find(label);
  if (found == latest_.end()) return std::nullopt;
  return found->second;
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
    lock.unlock();
    const bool writing = work.draft.has_value();
    const Status done = writing ? journal_.write(std::move(*work.draft)) : journal_.remove(id);
    if (!done) std::cerr << "Tessel: " << done.error() << '\n';
    lock.lock();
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
