#include "lib/off_main_thread.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessel {

struct OffMainThread::Link {
  std::mutex mutex;
  Shell* shell;  // null once the owner is gone
};

struct OffMainThread::Lane {
  std::mutex mutex;
  std::deque<std::function<void(Link&)>> jobs;
  bool running = false;  // a thread is draining the queue
};

OffMainThread::OffMainThread(Shell& shell)
    : link_(std::make_shared<Link>()), lane_(std::make_shared<Lane>()) {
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

void OffMainThread::enqueue_ordered(std::function<void(Link&)> job) {
  std::lock_guard lock(lane_->mutex);
  lane_->jobs.push_back(std::move(job));
  if (lane_->running) return;
  lane_->running = true;
  // One thread drains the lane and ends when it is empty; the next job starts another.
  auto drain = [link = link_, lane = lane_] {
    std::unique_lock lock(lane->mutex);
    while (!lane->jobs.empty()) {
      auto next = std::move(lane->jobs.front());
      lane->jobs.pop_front();
      lock.unlock();
      next(*link);
      lock.lock();
    }
    lane->running = false;
  };
  try {
    std::thread(drain).detach();
  } catch (const std::system_error&) {
    lane_->running = false;
    auto job = std::move(lane_->jobs.back());
    lane_->jobs.pop_back();
    job(*link_);  // no thread to be had: late is better than never
  }
}

}  // namespace tessel
