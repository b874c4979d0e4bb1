#pragma once
// Which windows hold unsaved changes, so that closing or quitting can ask first.
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tessel {

class UnsavedWork {
 public:
  void set_edited(const std::string& label, bool edited);
  void forget(const std::string& label) { edited_.erase(label); }
  // A window holding a draft counts as edited even before its page says so (a recovered
  // draft still arriving in the editor).
  bool is_edited(const std::string& label) const {
    return edited_.count(label) != 0 || (holds_draft && holds_draft(label));
  }
  // Of these windows, how many are edited (a window whose draft is still loading included).
  int edited_count(const std::vector<std::string>& labels) const {
    int count = 0;
    for (const auto& label : labels) count += is_edited(label) ? 1 : 0;
    return count;
  }
  // "Save All" on quitting closes the windows one by one: nothing new may open meanwhile.
  void begin_quit() { quitting_ = true; }
  bool quitting() const { return quitting_; }

  std::function<bool(const std::string& label)> holds_draft;

 private:
  std::set<std::string> edited_;
  bool quitting_ = false;
};

}  // namespace tessel
