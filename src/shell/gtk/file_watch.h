#pragma once
// Watches each window's file, so the page learns when another program changed, replaced,
// moved or deleted it.
#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>

namespace tessel {

class FileWatch {
 public:
  FileWatch() = default;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch();

  // Replaces the window's watch; an empty path stops it. `changed` runs on the main thread.
  void watch(const std::string& label, const std::string& path, std::function<void()> changed);
  void stop(const std::string& label);

 private:
  struct Entry {
    GFileMonitor* monitor = nullptr;
    std::function<void()> changed;
  };
  std::map<std::string, Entry*> entries_;
};

}  // namespace tessel
