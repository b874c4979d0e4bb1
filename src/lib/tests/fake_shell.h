/*
 * Stands in for the window system in tests by turning Shell calls into plain data. Actions append
 * to vectors or fill maps keyed by window label, and queries answer from those same fields, so a
 * test sets up a state by writing them directly. Posted tasks wait in a locked queue until
 * run_tasks is called, while a save question is answered on the spot from answer.
 */
#pragma once
// A shell that records what the host asks of it; tasks queued for the main loop run on demand.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lib/shell.h"

namespace tessel::testing {

class FakeShell : public Shell {
 public:
  struct Event {
    std::string label, name, payload;
  };

  std::vector<WindowSettings> created;
  std::vector<std::string> open;  // in shell order
  std::string focused;
  std::map<std::string, bool> fullscreen;
  std::vector<Event> events;
  std::map<std::string, double> zoom;
  std::map<std::string, bool> edited;
  std::map<std::string, std::string> represented;
  std::mutex tasks_mutex;
  std::deque<std::function<void()>> tasks;
  std::vector<int> exits;
  struct Question {
    std::vector<std::string> labels;
    bool quitting = false;
  };
  std::vector<Question> questions;
  SaveChoice answer = SaveChoice::cancel;
  std::vector<std::string> closed;
  std::vector<std::string> saved;  // files reported saved, for the recent-files list
  // When true, create_window fails before recording anything, so created and open keep their
  // contents.
  bool fail_create = false;

  // post_main may be called from any thread; tasks run on the test's thread.
  void run_tasks() {
    // Looping until the queue is empty also runs tasks that a running task posts.
    for (;;) {
      std::function<void()> task;
      {
        // The lock covers just the removal: a task that calls post_main would deadlock if the
        // mutex were still held around task().
        std::lock_guard lock(tasks_mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  Status create_window(const WindowSettings& settings) override {
    if (fail_create) return Failure{"no display"};
    created.push_back(settings);
    open.push_back(settings.label);
    return Done{};
  }
  bool post_main(std::function<void()> task) override {
    std::lock_guard lock(tasks_mutex);
    tasks.push_back(std::move(task));
    return true;
  }
  std::vector<std::string> window_labels() override { return open; }
  void file_saved(const std::string& path) override { saved.push_back(path); }
  bool is_focused(const std::string& label) override { return label == focused; }
  bool is_visible(const std::string&) override { return true; }
  void present(const std::string& label) override { focused = label; }
  std::optional<bool> is_fullscreen(const std::string& label) override {
    // A label that was never set answers nullopt; looking first also keeps operator[] from
    // inserting a false entry.
    if (!fullscreen.count(label)) return std::nullopt;
    return fullscreen[label];
  }
  void set_fullscreen(const std::string& label, bool on) override { fullscreen[label] = on; }
  Status emit_to(const std::string& label, const std::string& name, const std::string& payload) override {
    events.push_back({label, name, payload});
    return Done{};
  }
  void set_zoom(const std::string& label, double factor) override { zoom[label] = factor; }
  void set_document_edited(const std::string& label, bool on) override { edited[label] = on; }
  void set_represented_file(const std::string& label, const std::string& path) override { represented[label] = path; }
  void ask_save_changes(const std::vector<std::string>& labels, bool quitting,
                        std::function<void(SaveChoice)> decided) override {
    questions.push_back({labels, quitting});
    // The callback runs before this method returns, so the caller must be ready for the decision
    // while still inside its own call.
    decided(answer);
  }
  void close_window(const std::string& label) override {
    closed.push_back(label);
    std::erase(open, label);
  }
  void exit(int code) override { exits.push_back(code); }
};

}  // namespace tessel::testing
