#pragma once
// Which windows hold unsaved changes, so that closing or quitting can ask first.
#include <set>
#include <string>

namespace tessel {

class UnsavedWork {
 public:
  void set_edited(const std::string& label, bool edited);
  void forget(const std::string& label) { edited_.erase(label); }
  bool is_edited(const std::string& label) const { return edited_.count(label) != 0; }
  int edited_count() const { return static_cast<int>(edited_.size()); }

 private:
  std::set<std::string> edited_;
};

}  // namespace tessel
