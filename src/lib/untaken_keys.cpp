#include "lib/untaken_keys.h"

#include <algorithm>

namespace tessel {

namespace {

// Where the press numbered `index` (from 0) went: the place of the last aim at or before it.
const std::string& place_of(const std::vector<KeysAim>& aims, std::uint64_t index) {
  static const std::string document;
  const auto after = std::upper_bound(aims.begin(), aims.end(), index,
                                      [](std::uint64_t at, const KeysAim& aim) { return at < aim.from; });
  return after == aims.begin() ? document : std::prev(after)->place;
}

}  // namespace

UntakenKeys untaken_keys(const HandedKeys& handed, std::uint64_t taken, const std::vector<KeysAim>& aims) {
  UntakenKeys untaken;
  if (taken >= handed.count) return untaken;
  const std::uint64_t first_kept = handed.count - std::min<std::uint64_t>(handed.kept.size(), handed.count);
  // Presses older than what is kept are counted, their text unknown.
  if (taken < first_kept) {
    untaken.other += first_kept - taken;
    untaken.place = place_of(aims, taken);
  }
  bool replaying = untaken.other == 0;
  for (std::uint64_t index = std::max(taken, first_kept); index < handed.count; ++index) {
    const HandedKey& key = handed.kept[index - first_kept];
    if (key.kind == HandedKey::Kind::nothing) continue;
    const std::string& place = place_of(aims, index);
    // Focus that left the document since the draft may have come back anywhere in it.
    const bool moved = std::any_of(aims.begin(), aims.end(), [&](const KeysAim& aim) { return aim.from > taken && aim.from <= index; });
    const bool after_act = handed.before_act > taken && index >= handed.before_act;
    if (replaying && (key.kind == HandedKey::Kind::other || !place.empty() || moved || after_act)) {
      replaying = false;
      untaken.place = place;
    }
    if (replaying) {
      untaken.text += key.text;
    } else {
      ++untaken.other;
      untaken.rest += key.text;
    }
  }
  return untaken;
}

}  // namespace tessel
