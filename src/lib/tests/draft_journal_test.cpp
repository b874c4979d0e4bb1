/*
 * Tests the journal of edits that is replayed over a draft's base text, in memory and without
 * files. journal_header and journal_record build the bytes, replay_journal applies them, and its
 * result says how many records took effect and whether damage or the size limit ended it.
 */
#include "lib/draft_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

std::string journal_of(const std::string& tag, const std::vector<DraftEdit>& edits) {
  std::string bytes = journal_header(tag);
  for (const DraftEdit& edit : edits) bytes += journal_record(edit);
  return bytes;
}

// Offsets count bytes in the text as the earlier edits left it. The base has 8 bytes: "a" goes in
// at 7, the long text follows at 8, {0, 2} removes "# ", and {5, 6} then replaces that "a", now at
// 5, by "S".
const std::vector<DraftEdit> kTyping = {
    {7, 7, "a"},                   // "# Notes\n" → typed after the heading
    {8, 8, "bc \xC3\xA9\n\nnext"}, // multi-byte text and line breaks
    {0, 2, ""},                    // a deletion
    {5, 6, "S"},                   // a replacement
};

struct ReplayCase {
  const char* name;
  std::string journal;
  std::string base;
  std::uint64_t limit;
  std::string markdown;  // after the replay
  std::size_t applied;
  bool torn;
  bool too_large;
};

TEST(DraftJournal, ReplaysWholeRecordsAndIgnoresWhatACrashCutShort) {
  const std::string whole = journal_of("t1", kTyping);
  const std::string typed = "NotesSbc \xC3\xA9\n\nnext\n";
  // What the first three edits give; a damaged fourth record must leave exactly this.
  const std::string first_three = "Notesabc \xC3\xA9\n\nnext\n";
  std::string flipped = whole;
  flipped[flipped.size() - 3] ^= 0x20;  // a byte of the last record's text
  std::string zeroed = journal_of("t1", {kTyping[0], kTyping[1], kTyping[2]});
  zeroed += std::string(40, '\0');  // a power cut can leave the file's new length filled with zeros
  // A journal whose header is cut or carries another tag is ignored, not called torn. A bad record
  // ends the replay, so the valid "z" after the edit at 50 is not applied. With a limit of 5, "12"
  // makes 4 bytes and "345" would make 7, so the text stays "12ab".
  const std::vector<ReplayCase> cases = {
      {"all records", whole, "# Notes\n", 1000, typed, 4, false, false},
      {"no records yet", journal_header("t1"), "# Notes\n", 1000, "# Notes\n", 0, false, false},
      {"last record's text cut", whole.substr(0, whole.size() - 2), "# Notes\n", 1000, first_three, 3, true, false},
      {"last record's line cut", whole.substr(0, whole.size() - journal_record(kTyping[3]).size() + 5), "# Notes\n",
       1000, first_three, 3, true, false},
      {"last record's text mangled", flipped, "# Notes\n", 1000, first_three, 3, true, false},
      {"zeros after the last record", zeroed, "# Notes\n", 1000, first_three, 3, true, false},
      {"header cut", whole.substr(0, 10), "# Notes\n", 1000, "# Notes\n", 0, false, false},
      {"another base's journal", journal_of("t0", kTyping), "# Notes\n", 1000, "# Notes\n", 0, false, false},
      {"an edit beyond the end", journal_of("t1", {{3, 3, "x"}, {50, 50, "y"}, {0, 0, "z"}}), "abc", 1000, "abcx", 1,
       true, false},
      {"growing past the limit", journal_of("t1", {{0, 0, "12"}, {0, 0, "345"}}), "ab", 5, "12ab", 1, false, true},
  };
  for (const ReplayCase& c : cases) {
    std::string markdown = c.base;
    const JournalReplay replay = replay_journal(c.journal, "t1", markdown, c.limit);
    EXPECT_EQ(markdown, c.markdown) << c.name;
    EXPECT_EQ(replay.applied, c.applied) << c.name;
    EXPECT_EQ(replay.torn, c.torn) << c.name;
    EXPECT_EQ(replay.too_large, c.too_large) << c.name;
  }
}

TEST(DraftJournal, AnEditOutsideTheMarkdownChangesNothing) {
  std::string markdown = "abc";
  // {2, 1} ends before it starts and {1, 4} ends past the 3 bytes; {3, 3} is the end itself and
  // appends.
  EXPECT_FALSE(apply_edit(markdown, {2, 1, "x"}));
  EXPECT_FALSE(apply_edit(markdown, {1, 4, "x"}));
  EXPECT_EQ(markdown, "abc");
  EXPECT_TRUE(apply_edit(markdown, {3, 3, "d"}));
  EXPECT_EQ(markdown, "abcd");
}

}  // namespace
}  // namespace tessel
