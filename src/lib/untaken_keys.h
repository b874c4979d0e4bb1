#pragma once
// Which of the keys handed to a lost page can be typed again into its document after the reload:
// the text typed at the draft's caret, up to the first press that cannot be (a deletion, a move,
// a shortcut, a key after a click or a menu command, or a key the page took outside its document).
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lib/taken_keys.h"

namespace tessel {

// What one press handed to the page typed: text, nothing (a modifier), or something that cannot
// be typed again as text.
struct HandedKey {
  enum class Kind { text, nothing, other };
  Kind kind = Kind::nothing;
  std::string text;
};

struct HandedKeys {
  // Every press handed to the page; the last `kept.size()` of them are known one by one.
  std::uint64_t count = 0;
  std::deque<HandedKey> kept;
  // Presses handed before the last click or menu command the page was given: what follows may
  // have gone elsewhere (a field it opened, a place clicked) or been changed by it (a mark set).
  std::uint64_t before_act = 0;
};

// The presses after the first `taken`, where `aims` say where the page's keys went.
UntakenKeys untaken_keys(const HandedKeys& handed, std::uint64_t taken, const std::vector<KeysAim>& aims);

}  // namespace tessel
