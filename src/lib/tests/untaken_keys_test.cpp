#include "lib/untaken_keys.h"

#include <gtest/gtest.h>

#include "lib/taken_keys.h"

namespace tessel {
namespace {

// Presses written one a character: letters type themselves, '#' is Backspace (something that
// cannot be typed again), '^' a modifier that types nothing.
HandedKeys pressed(const std::string& keys, std::uint64_t before_act = 0) {
  HandedKeys handed;
  for (const char c : keys) {
    if (c == '#') handed.kept.push_back({HandedKey::Kind::other, {}});
    else if (c == '^') handed.kept.push_back({HandedKey::Kind::nothing, {}});
    else handed.kept.push_back({HandedKey::Kind::text, std::string(1, c)});
  }
  handed.count = handed.kept.size();
  handed.before_act = before_act;
  return handed;
}

TEST(UntakenKeys, OnlyTextTypedIntoTheDocumentAtTheDraftsCaretIsTypedAgain) {
  const std::string find = "the \u201cFind\u201d field";
  struct Case {
    const char* name;
    HandedKeys handed;
    std::uint64_t taken;
    std::vector<KeysAim> aims;
    UntakenKeys expected;
  };
  const Case cases[] = {
      {"all in the document", pressed("ab^cd"), 1, {}, {"bcd", 0, "", ""}},
      {"a deletion ends the replay", pressed("ab#cd"), 0, {}, {"ab", 3, "cd", ""}},
      {"the draft holds every key", pressed("abc"), 3, {}, {}},
      // The find field opened by the menu (a key the view never counts) after the draft's keys.
      {"keys into the find field", pressed("abcd"), 2, {{2, find}}, {"", 2, "cd", find}},
      {"before the field took the focus", pressed("abcd"), 1, {{2, find}}, {"b", 2, "cd", find}},
      // Out to the field and back: the caret may be anywhere now.
      {"back in the document after the field", pressed("abcdef"), 1, {{2, find}, {4, ""}}, {"b", 4, "cdef", find}},
      {"focus away and back before the draft's keys", pressed("abcd"), 2, {{1, find}, {2, ""}}, {"cd", 0, "", ""}},
      {"a click or a menu command after the draft", pressed("abcd", 2), 1, {}, {"b", 2, "cd", ""}},
      {"older than what is kept", [] { HandedKeys h = pressed("cd"); h.count = 6; return h; }(), 1, {{3, find}}, {"", 5, "cd", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(untaken_keys(c.handed, c.taken, c.aims), c.expected) << c.name;
  }
}

TEST(UntakenKeys, TheHostKeepsWhereKeysWentOnlyWhileItMatters) {
  KeysTaken taken;
  taken.aim("w", {0, ""});
  EXPECT_TRUE(taken.aims_of("w").empty()) << "the document is where keys go unless said otherwise";
  taken.aim("w", {3, "find"});
  taken.aim("w", {3, "replace"});
  taken.aim("w", {5, ""});
  taken.aim("w", {5, "find"});
  taken.aim("w", {9, "find"});
  EXPECT_EQ(taken.aims_of("w"), (std::vector<KeysAim>{{3, "replace"}, {5, "find"}}))
      << "a move that took no key only changes where the next keys go";
  taken.aim("w", {4, ""});
  EXPECT_EQ(taken.aims_of("w").back(), (KeysAim{5, ""})) << "a late word never reaches back before what was said";
  taken.note("w", TakenKeys{7, 1, "x"});
  EXPECT_EQ(taken.aims_of("w"), (std::vector<KeysAim>{{5, ""}})) << "only the aim the draft's keys were typed under stays";
  taken.forget("w");
  EXPECT_TRUE(taken.aims_of("w").empty());
}

}  // namespace
}  // namespace tessel
