#include "lib/off_main_thread.h"

#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessel {

struct OffMainThread::Link {
  std::mutex mutex;
  Shell* shell;  // null once the owner is gone
};

// A lane with jobs waiting has a thread draining it; the lane goes once it is empty.
struct OffMainThread::Lanes {
  std::mutex mutex;
  std::map<std::string, std::deque<std::function<void(Link&)>>> waiting;
};

OffMainThread::OffMainThread(Shell& shell)
    : link_(std::make_shared<Link>()), lanes_(std::make_shared<Lanes>()) {
  link_->shell = &shell;
}

OffMainThread::~OffMainThread() {
  std::lock_guard lock(link_->mutex);
  link_->shell = nullptr;
}

void OffMainThread::post(Link& link, std::function<void()> task) {
  std::lock_guard lock(link.mutex);
  if (link.shell) link.shell->post_main(std::move(task));
}

void OffMainThread::start_thread(std::function<void(Link&)> job) {
  auto shared = std::make_shared<std::function<void(Link&)>>(std::move(job));
  try {
    std::thread([link = link_, shared] { (*shared)(*link); }).detach();
  } catch (const std::system_error&) {
    (*shared)(*link_);  // no thread to be had: late is better than never
  }
}

void OffMainThread::enqueue_ordered(const std::string& lane, std::function<void(Link&)> job) {
  {
    std::lock_guard lock(lanes_->mutex);
    const auto [queue, created] = lanes_->waiting.try_emplace(lane);
    queue->second.push_back(std::move(job));
    if (!created) return;  // its thread takes the job in turn
  }
  // One thread drains the lane and ends when it is empty; the next job starts another.
  auto drain = [link = link_, lanes = lanes_, lane] {
    std::unique_lock lock(lanes->mutex);
    for (;;) {
      const auto queue = lanes->waiting.find(lane);
      if (queue->second.empty()) {
        lanes->waiting.erase(queue);
        return;
      }
      auto next = std::move(queue->second.front());
      queue->second.pop_front();
      lock.unlock();
      next(*link);
      lock.lock();
    }
  };
  try {
    std::thread(drain).detach();
  } catch (const std::system_error&) {
    drain();  // no thread to be had: late is better than never
  }
}

}  // namespace tessel
