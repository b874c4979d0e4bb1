#pragma once
// A draft's journal: the edits made since its base was written, appended one record at a
// time so that each keystroke reaches the disk without writing the whole document again.
// `<id>.journal` beside `<id>.draft`: a first line naming the base it continues, then one
// record per edit (a line "@ from to length hash", the new text, a line break). A base written
// later carries a new tag, so a journal left over from an older base is never replayed on it.
// A record cut short by a crash or a power cut fails its hash, and it and whatever follows
// are ignored: the records before it still count.
#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// Replace the bytes [from, to) of the draft's Markdown with text.
struct DraftEdit {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::string text;
  bool operator==(const DraftEdit&) const = default;
};

// False, changing nothing, when the edit does not fit the Markdown.
bool apply_edit(std::string& markdown, const DraftEdit& edit);

// A fresh tag for a base: unique within this process and across launches.
std::string new_journal_tag();

std::string journal_header(const std::string& tag);
std::string journal_record(const DraftEdit& edit);

struct JournalReplay {
  std::size_t applied = 0;  // records applied
  bool torn = false;        // something after them was not a whole record, or did not fit
  bool matches = false;     // the journal continues this base
  bool too_large = false;   // a record would make the Markdown larger than the limit
};

// Applies the journal's records to the base's Markdown, up to the first that is not whole or
// does not fit. Stops at a record that would make the Markdown larger than `limit`.
JournalReplay replay_journal(const std::string& journal, const std::string& tag, std::string& markdown,
                             std::uint64_t limit);

}  // namespace tessel
