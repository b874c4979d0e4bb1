/*
 * Turns edits into journal text and replays that text onto a base's Markdown, without touching
 * files itself. Records must be replayed in the order they were made, since each edit's offsets
 * refer to the text its predecessors left. Writing and replaying share record_hash, so changing
 * its input makes existing journals unreadable.
 */
#include "lib/draft_journal.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace tessel {

namespace {

std::uint64_t fnv1a64(std::uint64_t hash, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The hash covers the numbers too: a record whose line was cut or mangled fails it.
std::uint64_t record_hash(std::uint64_t from, std::uint64_t to, const char* text, std::size_t size) {
  // Three 20-digit numbers, two spaces and the terminator take 63 bytes, so the text cannot be
  // cut.
  char numbers[64];
  const int n = std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %" PRIu64 " %zu", from, to, size);
  return fnv1a64(fnv1a64(14695981039346656037ull, numbers, static_cast<std::size_t>(n)), text, size);
}

constexpr std::size_t kRecordLineLimit = 128;

}  // namespace

bool apply_edit(std::string& markdown, const DraftEdit& edit) {
  // Equal offsets insert, and both at the size append. This check also keeps the subtraction below
  // from wrapping.
  if (edit.from > edit.to || edit.to > markdown.size()) return false;
  markdown.replace(static_cast<std::size_t>(edit.from), static_cast<std::size_t>(edit.to - edit.from), edit.text);
  return true;
}

std::string new_journal_tag() {
  static std::atomic<unsigned> counter{0};
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The counter separates tags made within the same clock reading.
  return std::to_string(ns) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

std::string journal_header(const std::string& tag) {
  return nlohmann::json{{"tessel_journal", 1}, {"base", tag}}.dump() + "\n";
}

std::string journal_record(const DraftEdit& edit) {
  char line[kRecordLineLimit];
  // Replacing bytes [2, 5) with "hi" gives "@ 2 5 2 " and 16 hash digits, then "hi" on its own
  // line. The length is stored, so the text may itself contain line breaks.
  const int n = std::snprintf(line, sizeof line, "@ %" PRIu64 " %" PRIu64 " %zu %016" PRIx64 "\n", edit.from, edit.to,
                              edit.text.size(), record_hash(edit.from, edit.to, edit.text.data(), edit.text.size()));
  std::string record(line, static_cast<std::size_t>(n));
  record += edit.text;
  record += '\n';
  return record;
}

JournalReplay replay_journal(const std::string& journal, const std::string& tag, std::string& markdown,
                             std::uint64_t limit) {
  JournalReplay replay;
  const std::size_t first_end = journal.find('\n');
  if (first_end == std::string::npos) return replay;
  const auto header = nlohmann::json::parse(journal.substr(0, first_end), nullptr, false);
  if (header.is_discarded() || !header.is_object() || header.value("tessel_journal", 0) != 1 ||
      header.value("base", std::string()) != tag)
    return replay;
  replay.matches = true;

  std::size_t at = first_end + 1;
  while (at < journal.size()) {
    replay.torn = true;  // until this record proves whole
    const std::size_t line_end = journal.find('\n', at);
    // No genuine record line reaches the limit, so a longer one is damage.
    if (line_end == std::string::npos || line_end - at >= kRecordLineLimit) break;
    const std::string line = journal.substr(at, line_end - at);
    std::uint64_t from = 0, to = 0, hash = 0;
    std::size_t size = 0;
    int used = 0;
    // %n is not counted among the four conversions; it gives the characters consumed, so trailing
    // bytes on the line are rejected.
    if (std::sscanf(line.c_str(), "@ %" SCNu64 " %" SCNu64 " %zu %16" SCNx64 "%n", &from, &to, &size, &hash, &used) != 4 ||
        static_cast<std::size_t>(used) != line.size())
      break;
    const std::size_t text_at = line_end + 1;
    // The size comes from the file, so it is compared with what remains before being added to an
    // offset, which could otherwise overflow.
    if (size > journal.size() - text_at || journal.size() - text_at - size < 1 || journal[text_at + size] != '\n') break;
    if (record_hash(from, to, journal.data() + text_at, size) != hash) break;
    DraftEdit edit{from, to, journal.substr(text_at, size)};
    if (edit.from > edit.to || edit.to > markdown.size()) break;
    // Size after the edit: 10 bytes with [2, 5) replaced by 4 bytes gives 10 - 3 + 4 = 11. The
    // record is whole, so stopping here is not reported as torn.
    if (markdown.size() - (edit.to - edit.from) + edit.text.size() > limit) {
      replay.torn = false;
      replay.too_large = true;
      break;
    }
    apply_edit(markdown, edit);
    ++replay.applied;
    replay.torn = false;
    at = text_at + size + 1;
  }
  return replay;
}

}  // namespace tessel
