#pragma once
// What each window's page has taken of the keys handed to it: with each draft it hands over,
// the page says how many key presses that draft holds and where its caret was. Keys handed to
// a page after the last of these are not in the draft: if the page is lost they are offered
// again to the next one.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

struct TakenKeys {
  std::uint64_t keys = 0;
  // The caret in the draft's document, and the text just before it (to know it again).
  std::optional<std::uint64_t> caret;
  std::string before;
  bool operator==(const TakenKeys&) const = default;
};

// Where the page's keys went from the `from`th press on, as the page said when its focus moved:
// an empty place is the document, anything else names a field of the page (the find field, a
// popup). Keys a lost page took elsewhere are not the document's to type again.
struct KeysAim {
  std::uint64_t from = 0;
  std::string place;
  bool operator==(const KeysAim&) const = default;
};

class KeysTaken {
 public:
  void note(const std::string& label, TakenKeys taken) {
    // Aims before the last one at or before the draft's keys say nothing of the keys after it.
    auto& aims = aims_[label];
    const auto later = std::find_if(aims.begin(), aims.end(), [&](const KeysAim& aim) { return aim.from > taken.keys; });
    if (later - aims.begin() > 1) aims.erase(aims.begin(), later - 1);
    taken_[label] = std::move(taken);
  }
  void aim(const std::string& label, KeysAim aim) {
    auto& aims = aims_[label];
    // Said in the order the focus moved; one that comes late changes nothing already said.
    if (!aims.empty() && aims.back().from > aim.from) aim.from = aims.back().from;
    // A move that took no key changes only where the next keys go.
    if (!aims.empty() && aims.back().from == aim.from) aims.pop_back();
    if (aims.empty() ? aim.place.empty() : aims.back().place == aim.place) return;
    aims.push_back(std::move(aim));
    if (aims.size() > kAims) aims.erase(aims.begin());
  }
  const std::vector<KeysAim>& aims_of(const std::string& label) const {
    static const std::vector<KeysAim> none;
    const auto found = aims_.find(label);
    return found == aims_.end() ? none : found->second;
  }
  // Nothing heard yet (a page just loaded): none of its keys is taken.
  TakenKeys of(const std::string& label) const {
    const auto found = taken_.find(label);
    return found == taken_.end() ? TakenKeys{} : found->second;
  }
  // A new page starts counting afresh.
  void forget(const std::string& label) {
    taken_.erase(label);
    aims_.erase(label);
  }

 private:
  // A page that keeps moving its focus without typing into its document keeps only its latest.
  static constexpr std::size_t kAims = 256;
  std::map<std::string, TakenKeys> taken_;
  std::map<std::string, std::vector<KeysAim>> aims_;
};

// Keys handed to a lost page that its draft does not hold: the text that can be typed again,
// and the presses from the first that cannot (Backspace, an arrow, a shortcut, a key the page
// took outside its document) on, with the text among them.
struct UntakenKeys {
  std::string text;
  std::uint64_t other = 0;
  std::string rest;
  // Where the first of the rest went, when that was not the document (a field's name).
  std::string place;
  bool empty() const { return text.empty() && other == 0; }
  bool operator==(const UntakenKeys&) const = default;
};

}  // namespace tessel
