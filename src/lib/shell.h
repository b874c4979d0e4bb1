#pragma once
// What the host needs from the native shell. The GTK layer implements it; tests use a fake.
// Every call is made on the main thread unless it says otherwise.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/outcome.h"

namespace tessel {

struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  int x = 0, y = 0;  // top-left corner, where the window system honours positions
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual Status create_window(const WindowSettings& settings) = 0;
  // Queues a task on the main loop; safe from any thread. False when it cannot be queued.
  virtual bool post_main(std::function<void()> task) = 0;

  // Open windows, in the shell's order.
  virtual std::vector<std::string> window_labels() = 0;
  virtual bool is_focused(const std::string& label) = 0;
  virtual bool is_visible(const std::string& label) = 0;
  virtual void present(const std::string& label) = 0;
  virtual std::optional<bool> is_fullscreen(const std::string& label) = 0;
  virtual void set_fullscreen(const std::string& label, bool fullscreen) = 0;

  // Delivers an event to the page of one window, if that page listens for it.
  virtual Status emit_to(const std::string& label, const std::string& event, const std::string& payload_json) = 0;

  virtual void set_zoom(const std::string& label, double factor) = 0;
  virtual void set_document_edited(const std::string& label, bool edited) = 0;
  virtual void set_represented_file(const std::string& label, const std::string& path) = 0;
  // A file was saved: the desktop's recent documents hear of it.
  virtual void file_saved(const std::string& path) { (void)path; }

  // Asks whether to save the edited documents of these windows before they close (or the
  // application quits); the question names them.
  enum class SaveChoice { cancel, discard, save };
  virtual void ask_save_changes(const std::vector<std::string>& labels, bool quitting,
                                std::function<void(SaveChoice)> decided) = 0;
  // Closes a window without asking about its document.
  virtual void close_window(const std::string& label) = 0;
  virtual void exit(int code) = 0;
};

}  // namespace tessel
