#pragma once
// What each window's page has taken of the keys handed to it: with each draft it hands over,
// the page says how many key presses that draft holds and where its caret was. Keys handed to
// a page after the last of these are not in the draft: if the page is lost they are offered
// again to the next one.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tessel {

struct TakenKeys {
  std::uint64_t keys = 0;
  // The caret in the draft's document, and the text just before it (to know it again).
  std::optional<std::uint64_t> caret;
  std::string before;
  bool operator==(const TakenKeys&) const = default;
};

class KeysTaken {
 public:
  void note(const std::string& label, TakenKeys taken) { taken_[label] = std::move(taken); }
  // Nothing heard yet (a page just loaded): none of its keys is taken.
  TakenKeys of(const std::string& label) const {
    const auto found = taken_.find(label);
    return found == taken_.end() ? TakenKeys{} : found->second;
  }
  // A new page starts counting afresh.
  void forget(const std::string& label) { taken_.erase(label); }

 private:
  std::map<std::string, TakenKeys> taken_;
};

// Keys handed to a lost page that its draft does not hold: the text that can be typed again,
// and the presses from the first that cannot (Backspace, an arrow, a shortcut) on, with the
// text among them.
struct UntakenKeys {
  std::string text;
  std::uint64_t other = 0;
  std::string rest;
  bool empty() const { return text.empty() && other == 0; }
  bool operator==(const UntakenKeys&) const = default;
};

}  // namespace tessel
