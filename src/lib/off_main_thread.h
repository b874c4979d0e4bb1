#pragma once
// Blocking work (file access) runs here instead of on the main thread, and its result is
// handed back through the shell's main-thread queue. Each job runs on a thread of its own,
// except those of one ordered lane, which run one after another in the order given: two
// saves of one file must land in the order they were asked for. Lanes are named (by the file
// they write), so a write stuck on one file never holds up a save of another.
#include <functional>
#include <memory>
#include <string>

#include "lib/shell.h"

namespace tessel {

class OffMainThread {
 public:
  explicit OffMainThread(Shell& shell);
  // Results that arrive later are dropped. Jobs still running are not waited for (one may be
  // stuck on a dead network file system); they finish, or end with the process.
  ~OffMainThread();
  OffMainThread(const OffMainThread&) = delete;
  OffMainThread& operator=(const OffMainThread&) = delete;

  // `work` runs on a new thread, `done` on the main thread with what it answered.
  template <class T>
  void run(std::function<T()> work, std::function<void(T)> done) {
    start_thread(wrap(std::move(work), std::move(done)));
  }
  // The same, after every job given to run_in_order with the same lane before it has finished.
  template <class T>
  void run_in_order(const std::string& lane, std::function<T()> work, std::function<void(T)> done) {
    enqueue_ordered(lane, wrap(std::move(work), std::move(done)));
  }

 private:
  struct Link;  // shared with the threads, so they outlive this object safely
  struct Lanes;

  template <class T>
  std::function<void(Link&)> wrap(std::function<T()> work, std::function<void(T)> done) {
    return [work = std::move(work), done = std::move(done)](Link& link) mutable {
      auto result = std::make_shared<T>(work());
      post(link, [done = std::move(done), result] { done(std::move(*result)); });
    };
  }
  static void post(Link& link, std::function<void()> task);
  void start_thread(std::function<void(Link&)> job);
  void enqueue_ordered(const std::string& lane, std::function<void(Link&)> job);

  std::shared_ptr<Link> link_;
  std::shared_ptr<Lanes> lanes_;
};

}  // namespace tessel
