/*
 * Exercises the path of a draft from a window's page to disk and back: router commands feed
 * WindowDrafts, which keeps the newest text per window and writes it through DraftsJournal, and
 * the recovery functions turn what is left on disk into windows again. Most tests use real files
 * in a temporary folder, with FakeShell in place of real windows. A write may still be waiting
 * when save, edit or discard returns, so flush comes before a look at the disk. A second
 * WindowDrafts on the same folder plays another running instance, and locks decide who holds a
 * draft.
 */
#include "lib/drafts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <atomic>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <set>

#include "lib/closing.h"
#include "lib/draft_commands.h"
#include "lib/recovery.h"
#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a folder of its own, so the exact file listings that the tests compare cannot be
// disturbed by another test or an earlier run.
class DraftsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer; pattern holds the real
    // folder name afterwards.
    std::string pattern = fs::temp_directory_path() / "tessel-drafts-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = pattern;
    // Left uncreated on purpose: a test that puts files there by hand has to create it first.
    dir_ = root_ / "state" / "drafts";  // made by the first write
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // With the error code, a folder that does not exist yet gives an empty set instead of an
  // exception, so "nothing on disk" and "no folder" compare alike.
  std::set<std::string> names() const {
    std::set<std::string> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir_, ignored)) out.insert(entry.path().filename().string());
    return out;
  }
  // Binary and unparsed, to compare the stored bytes themselves rather than what the journal's
  // reader makes of them.
  std::string bytes_of(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_, dir_;
};

TEST_F(DraftsTest, AWriteReadsBackWholeInAPrivateFileAndReplacesTheOldOne) {
  const DraftsJournal journal(dir_);
  // Holds blank lines, multi-byte letters and a piece of JSON, so a reader that looked for its
  // header anywhere but in the first line would show here.
  const std::string markdown = "# Notes\n\nfirst line\n\n\xC3\xA9t\xC3\xA9 \"quoted\" {\"path\":1}\n";
  // The fields are id, path, saved_at and Markdown. An empty saved_at asks the journal to fill in
  // the time; a given one is kept, as b-2 shows.
  ASSERT_TRUE(journal.write({"a-1", "/home/me/notes.md", "", markdown}));
  ASSERT_TRUE(journal.write({"b-2", std::nullopt, "2026-01-02T03:04:05Z", "untitled text"}));

  const auto a = journal.read("a-1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->path, std::optional<std::string>("/home/me/notes.md"));
  EXPECT_EQ(a->markdown, markdown);
  EXPECT_EQ(a->saved_at.size(), 20u) << a->saved_at;  // filled in: "YYYY-MM-DDThh:mm:ssZ"
  const auto b = journal.read("b-2");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->path, std::nullopt);
  EXPECT_EQ(b->saved_at, "2026-01-02T03:04:05Z");
  // The header is one line of JSON; the Markdown follows as it was, readable by a person.
  EXPECT_EQ(bytes_of(dir_ / "b-2.draft"),
            "{\"path\":null,\"saved_at\":\"2026-01-02T03:04:05Z\",\"tessel_draft\":1}\nuntitled text");

  struct stat info {};
  ASSERT_EQ(::stat(dir_.c_str(), &info), 0);
  // The mask drops the file type bits. 0700 and 0600 leave folder and file to their owner, since a
  // draft holds a person's unsaved text.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir_ / "a-1.draft").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_TRUE(journal.write({"a-1", "/home/me/notes.md", "", "second"}));
  EXPECT_EQ(journal.read("a-1")->markdown, "second");
  EXPECT_EQ(names(), (std::set<std::string>{"a-1.draft", "b-2.draft"}));  // no temporary left
}

TEST_F(DraftsTest, AFailedWriteKeepsThePreviousDraftWholeAndLeavesNothingBehind) {
  const DraftsJournal journal(dir_);
  ASSERT_TRUE(journal.write({"d", "/x.md", "", "the draft before"}));

  // A real failure as any user meets it, even root: the file may not grow past 4 KiB.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, the
  // write fails with EFBIG instead, and the journal can report it.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit goes down; the hard one stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 64 KiB against a limit of 4 KiB. The limit holds for the whole process, so limit and signal
  // handler are restored before the checks, where a failing ASSERT would leave the test early.
  const Status failed = journal.write({"d", "/x.md", "", std::string(64 * 1024, 'x')});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("File too large"), std::string::npos) << failed.error();
  EXPECT_EQ(journal.read("d")->markdown, "the draft before");
  // The old draft is still the one file there: the failed attempt left no partial or temporary
  // file.
  EXPECT_EQ(names(), std::set<std::string>{"d.draft"});
  EXPECT_TRUE(journal.write({"d", "/x.md", "", "after"}));  // and the journal goes on
  EXPECT_EQ(journal.read("d")->markdown, "after");
}

TEST_F(DraftsTest, RemovingListingAndIdsThatCannotLeaveTheFolder) {
  const DraftsJournal journal(dir_);
  // Written newest first, so the order expected from all() must come from saved_at and not from
  // the order of writing.
  ASSERT_TRUE(journal.write({"new", std::nullopt, "2026-03-01T00:00:00Z", "n"}));
  ASSERT_TRUE(journal.write({"old", "/o.md", "2025-03-01T00:00:00Z", "o"}));
  std::ofstream(dir_ / "notes.txt") << "not a draft";
  // Both have the right extension but no valid draft header: one has no JSON line, the other is
  // JSON without the tessel_draft key. Listing must pass over them without failing.
  std::ofstream(dir_ / "broken.draft") << "no header line";
  std::ofstream(dir_ / "alien.draft") << "{\"something\":\"else\"}\ntext";

  std::vector<std::string> ids;
  for (const auto& draft : journal.all()) ids.push_back(draft.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"old", "new"}));  // oldest first, the rest left alone

  EXPECT_TRUE(journal.remove("old"));
  EXPECT_TRUE(journal.remove("old"));  // already gone is fine
  EXPECT_FALSE(journal.read("old"));
  EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));

  // An id becomes a file name, so an empty one, one with a slash, one that starts with a dot and
  // one of 200 characters are refused for writing and reading alike.
  for (const std::string& id : std::vector<std::string>{"", "../escape", "a/b", ".hidden", std::string(200, 'a')}) {
    EXPECT_FALSE(journal.write({id, std::nullopt, "", "x"})) << id;
    EXPECT_FALSE(journal.read(id)) << id;
  }
  EXPECT_FALSE(fs::exists(root_ / "state" / "escape.draft"));
  // Without a folder, as when no home is known, a write fails and the list is empty; neither
  // throws.
  EXPECT_FALSE(DraftsJournal(std::nullopt).write({"x", std::nullopt, "", "x"}));
  EXPECT_TRUE(DraftsJournal(std::nullopt).all().empty());
  EXPECT_NE(DraftsJournal::new_id(), DraftsJournal::new_id());
}

TEST(DraftsDir, FollowsXdgStateHomeElseHome) {
  struct Case {
    std::optional<std::string> state_home, home;
    std::optional<std::string> expected;
  };
  // A relative or empty XDG_STATE_HOME counts as not set and HOME is used. An empty HOME gives no
  // folder at all rather than a path from the root.
  const std::vector<Case> cases = {
      {"/s", "/h", "/s/com.tessel.app/drafts"},
      {std::nullopt, "/h", "/h/.local/state/com.tessel.app/drafts"},
      {"relative/s", "/h", "/h/.local/state/com.tessel.app/drafts"},
      {"", "/h", "/h/.local/state/com.tessel.app/drafts"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The lookup answers from the case alone, so the result does not depend on the environment the
    // tests run in.
    const auto dir = drafts_dir([&](const char* name) -> std::optional<std::string> {
      return std::string(name) == "XDG_STATE_HOME" ? c.state_home : std::string(name) == "HOME" ? c.home : std::nullopt;
    });
    EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.expected)
        << c.state_home.value_or("-") << " " << c.home.value_or("-");
  }
}

TEST_F(DraftsTest, WindowDraftsKeepTheNewestPerWindowAndDeleteOnSaveOrDiscard) {
  WindowDrafts drafts{DraftsJournal(dir_)};
  drafts.save("win-0", "/a.md", "one");
  drafts.save("win-0", "/a.md", "two");
  drafts.save("win-1", std::nullopt, "other");
  // Counts hand-overs, not files: two saves of one window make 2, though one draft comes of them.
  EXPECT_EQ(drafts.saves("win-0"), 2u);
  // Answered from memory, before flush, so it already has the second text whatever the disk holds.
  EXPECT_EQ(drafts.latest("win-0")->markdown, "two");
  drafts.flush();
  auto on_disk = drafts.journal().all();
  ASSERT_EQ(on_disk.size(), 2u) << ::testing::PrintToString(names());
  // A set, because both drafts may carry the same second in saved_at and their order in the list
  // is then not fixed.
  std::set<std::string> texts;
  for (const auto& draft : on_disk) texts.insert(draft.markdown);
  EXPECT_EQ(texts, (std::set<std::string>{"two", "other"}));

  drafts.discard("win-0");  // saved
  drafts.flush();
  ASSERT_EQ(drafts.journal().all().size(), 1u);
  EXPECT_EQ(drafts.journal().all()[0].markdown, "other");
  // Discarding clears the copy in memory too; otherwise a lost page would be given text that was
  // already saved.
  EXPECT_FALSE(drafts.latest("win-0"));

  // A discard overtakes a write that is still waiting: the draft never comes back.
  drafts.save("win-0", "/a.md", "three");
  drafts.discard("win-0");
  drafts.discard("win-1");
  drafts.flush();
  EXPECT_TRUE(drafts.journal().all().empty());
  // The lock files must be gone as well, not only the drafts.
  EXPECT_TRUE(names().empty());
}

TEST_F(DraftsTest, LeftBehindDraftsOpenOneWindowEachAndAreContinuedNotCopied) {
  {
    // Plays the earlier run: it writes drafts without claiming them, so both are free to take.
    const DraftsJournal journal(dir_);
    ASSERT_TRUE(journal.write({"earlier-1", "/docs/a.md", "2026-01-01T00:00:00Z", "# A edited"}));
    ASSERT_TRUE(journal.write({"earlier-2", std::nullopt, "2026-01-01T00:00:01Z", "untitled"}));
  }
  testing::FakeShell shell;
  AppState state(17000);
  WindowDrafts drafts{DraftsJournal(dir_)};
  // Both drafts have a distinct saved_at and are listed oldest first, so win-0 continues earlier-1
  // and win-1 continues earlier-2.
  EXPECT_EQ(offer_left_behind_drafts(shell, state, drafts), 2);
  ASSERT_EQ(shell.open, (std::vector<std::string>{"win-0", "win-1"}));
  // Edited before their pages have loaded the drafts.
  EXPECT_EQ(shell.edited, (std::map<std::string, bool>{{"win-0", true}, {"win-1", true}}));
  // take_init hands the stored init over once, as the page would do when it starts. Neither
  // file_changed nor draft_too_large appears in the JSON when there is nothing to say.
  EXPECT_EQ(state.take_init("win-0")->to_json(),
            R"({"kind":"recovered","path":"/docs/a.md","markdown":"# A edited","reason":"left-behind"})");
  EXPECT_EQ(state.take_init("win-1")->to_json(),
            R"({"kind":"recovered","path":null,"markdown":"untitled","reason":"left-behind"})");

  // The recovered window writes over the draft it continues; saving it removes that draft.
  drafts.save("win-0", "/docs/a.md", "# A edited more");
  drafts.flush();
  // No new id appears: the window goes on under the id it adopted. A copy under a new id would be
  // offered a second time at the next launch.
  EXPECT_EQ(names(), (std::set<std::string>{"earlier-1.draft", "earlier-1.lock", "earlier-2.draft", "earlier-2.lock"}));
  EXPECT_EQ(drafts.journal().read("earlier-1")->markdown, "# A edited more");
  drafts.discard("win-1");
  drafts.flush();
  // Draft and lock of earlier-2 go together; those of earlier-1 stay, for its window is still
  // open.
  EXPECT_EQ(names(), (std::set<std::string>{"earlier-1.draft", "earlier-1.lock"}));

  // While this instance runs, another one on the same home neither offers nor deletes it.
  testing::FakeShell other_shell;
  WindowDrafts other{DraftsJournal(dir_)};
  // The claims fail while drafts holds the locks, so each listed draft is skipped.
  EXPECT_EQ(offer_left_behind_drafts(other_shell, state, other), 0);
  // The label is the same but belongs to another WindowDrafts, which holds no draft for it, so the
  // file must survive.
  other.discard("win-0");
  other.flush();
  EXPECT_TRUE(other_shell.open.empty());
  EXPECT_EQ(drafts.journal().read("earlier-1")->markdown, "# A edited more");
}

// Hundreds of drafts left behind must not open hundreds of windows at once: a few open,
// the rest stay on disk and come one by one as windows close.
TEST_F(DraftsTest, ManyLeftBehindDraftsOpenAFewAtATimeAndNoneIsLost) {
  {
    // Twelve is more than the eight opened at once, which leaves four waiting.
    const DraftsJournal journal(dir_);
    for (int i = 0; i < 12; ++i)
      ASSERT_TRUE(journal.write({"earlier-" + std::to_string(i), std::nullopt, "2026-01-01T00:00:00Z", "n"}));
  }
  testing::FakeShell shell;
  AppState state(17000);
  WindowDrafts drafts{DraftsJournal(dir_)};
  EXPECT_EQ(offer_left_behind_drafts(shell, state, drafts), kRecoveredAtOnce);
  EXPECT_EQ(shell.open.size(), static_cast<std::size_t>(kRecoveredAtOnce));
  // A window closes without saving: its draft goes, the next waiting one opens in its place.
  drafts.discard(shell.open.at(0));
  // The discarded draft must be off the disk before the next offer lists the folder.
  drafts.flush();
  // A limit of 1 fills just the place that came free. Drafts this instance already holds are
  // passed over, since their locks cannot be claimed again, and do not count against the limit.
  EXPECT_EQ(offer_left_behind_drafts(shell, state, drafts, 1), 1);
  // 12 written less 1 discarded.
  EXPECT_EQ(drafts.journal().all().size(), 11u);
  // 8 of the 11 are held by windows (7 of the first eight and the one opened since), so 3 are
  // left, which is below the default limit.
  EXPECT_EQ(offer_left_behind_drafts(shell, state, drafts), 3);
  EXPECT_EQ(offer_left_behind_drafts(shell, state, drafts), 0);
  // 8 + 1 + 3. The fake's list still has the discarded window, since nothing closed it in the
  // shell.
  EXPECT_EQ(shell.open.size(), 12u);  // each draft once
}

TEST_F(DraftsTest, ADraftIsOfferedOnlyOnceItsOwnerHasEnded) {
  testing::FakeShell shell;
  AppState state(17000);
  // On the heap, so that the test can end this instance before the others.
  auto owner = std::make_unique<WindowDrafts>(DraftsJournal(dir_));
  owner->save("win-0", "/a.md", "live edit");
  owner->flush();
  WindowDrafts second{DraftsJournal(dir_)};
  // The draft is listed, but its owner's lock makes the claim fail.
  EXPECT_EQ(offer_left_behind_drafts(shell, state, second), 0);

  // Destroyed without a discard, as a run that ended with unsaved work.
  owner.reset();  // killed: its lock goes with it, its draft stays
  // A window that cannot be built leaves its draft for the next launch.
  testing::FakeShell failing;
  failing.fail_create = true;
  // The lock claimed for the failed window is released when the loop moves on. If it were kept,
  // the next offer could not take the draft.
  EXPECT_EQ(offer_left_behind_drafts(failing, state, second), 0);
  EXPECT_EQ(second.journal().all().size(), 1u);
  EXPECT_EQ(offer_left_behind_drafts(shell, state, second), 1);
  // The label is taken from the shell and not assumed, because the failed attempt went through the
  // same AppState.
  const std::string label = shell.open.at(0);
  EXPECT_EQ(state.take_init(label)->markdown, std::optional<std::string>("live edit"));
  second.discard(label);
  second.flush();
  EXPECT_TRUE(second.journal().all().empty());
}

TEST_F(DraftsTest, AWindowHoldingADraftCountsAsEditedBeforeItsPageSaysSo) {
  WindowDrafts drafts{DraftsJournal(dir_)};
  UnsavedWork unsaved;
  // UnsavedWork asks this callback in addition to what pages report. It refers to drafts, which is
  // declared first and so outlives it.
  unsaved.holds_draft = [&drafts](const std::string& label) { return drafts.holds(label); };
  // An empty lock is enough, as this draft exists in memory only and no other instance competes
  // for it.
  drafts.adopt("win-0", Draft{"x-1", "/a.md", "2026-01-01T00:00:00Z", "text"}, DraftLock());
  unsaved.set_edited("win-0", false);  // what its page says first, while the draft still loads
  // The page's "not edited" does not win over a held draft. If it did, closing the window now
  // would drop the recovered text without a question.
  EXPECT_TRUE(unsaved.is_edited("win-0"));
  // Counted with the edited windows, which hold off a logout.
  unsaved.set_edited("win-1", true);
  // win-0 counts through its draft and win-1 through its page's report; win-2 has neither.
  EXPECT_EQ(unsaved.edited_count({"win-0", "win-1", "win-2"}), 2);
  testing::FakeShell shell;
  EXPECT_FALSE(may_close_now(shell, unsaved, "win-0"));  // it asks
  drafts.discard("win-0");
  // With the draft gone, the page's earlier "not edited" is what counts.
  EXPECT_FALSE(unsaved.is_edited("win-0"));
  EXPECT_EQ(unsaved.edited_count({"win-0", "win-1", "win-2"}), 1);
  EXPECT_TRUE(may_close_now(shell, unsaved, "win-0"));
}

TEST_F(DraftsTest, ADraftTooLargeToOpenIsNamedNotReadAndOutlivesItsWindow) {
  const DraftsJournal journal(dir_);
  // A small valid draft first, so that the header is in order and size alone makes it too large.
  ASSERT_TRUE(journal.write({"big-1", "/docs/big.md", "2026-01-01T00:00:00Z", "x"}));
  const fs::path file = dir_ / "big-1.draft";
  // Adds 65 MiB of zeros behind the one byte of text. The length is all that matters, so nothing
  // has to be written for it.
  fs::resize_file(file, fs::file_size(file) + (std::size_t{65} << 20));  // sparse: quick to make
  const auto read = journal.read("big-1");
  ASSERT_TRUE(read);
  // The header is still read, so path and id are known; the text stays empty, and the flag tells
  // this from a draft that is really empty.
  EXPECT_TRUE(read->too_large);
  EXPECT_TRUE(read->markdown.empty());

  testing::FakeShell shell;
  AppState state(17000);
  WindowDrafts drafts{DraftsJournal(dir_)};
  EXPECT_EQ(offer_left_behind_drafts(shell, state, drafts), 1);
  ASSERT_EQ(shell.open, std::vector<std::string>{"win-0"});
  // The markdown is null, not an empty string, so the page shows the file itself, and
  // draft_too_large names the draft kept on disk.
  EXPECT_EQ(state.take_init("win-0")->to_json(),
            R"({"kind":"recovered","path":"/docs/big.md","markdown":null,"reason":"left-behind","draft_too_large":")" +
                file.string() + "\"}");
  // Recovery did not adopt it. An adopted draft would be deleted when its window is discarded, and
  // the person would lose the one copy.
  EXPECT_FALSE(drafts.holds("win-0"));
  drafts.discard("win-0");  // its window closed without saving
  drafts.flush();
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(DraftsTest, ADraftRemembersItsFileAsItWasWhenItBegan) {
  const fs::path doc = root_ / "doc.md";
  const auto write_doc = [&](const std::string& text) { std::ofstream(doc, std::ios::binary) << text; };
  const auto set_mtime = [&](std::int64_t seconds) {
    // Sets the time relative to now, which lets a test place a change before or after another
    // without waiting.
    fs::last_write_time(doc, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
  };
  write_doc("# Doc\n");
  WindowDrafts drafts{DraftsJournal(dir_)};
  // The first save of a draft notes the file's state, here the six bytes of "# Doc\n", as the base
  // for later comparisons.
  drafts.save("win-0", doc.string(), "# Doc edited\n");
  drafts.flush();
  // If the second save took a new base, this outside change would be hidden and the window would
  // not warn of it.
  write_doc("# Doc changed meanwhile\n");  // later writes keep the base of the first
  drafts.save("win-0", doc.string(), "# Doc edited more\n");
  drafts.flush();
  const auto draft = drafts.journal().all().at(0);
  ASSERT_TRUE(draft.base_known && draft.base);
  EXPECT_EQ(draft.base->size, 6u);
  // The copy in memory and the one read back from disk must agree on the base.
  EXPECT_EQ(drafts.latest("win-0")->base, draft.base);

  struct Case {
    const char* name;
    std::function<void()> change;
    bool changed;
  };
  // The cases run in order on the same file. "# Dog\n" has six bytes like the original, so size
  // cannot tell them apart and its time is moved as well. The last case leaves the file deleted,
  // which the new_file check below relies on.
  const std::vector<Case> cases = {
      {"as it was", [&] { write_doc("# Doc\n"); }, false},  // a new time, the same bytes
      {"the same size, other bytes", [&] { write_doc("# Dog\n"); set_mtime(5); }, true},
      {"another size", [&] { write_doc("# Doc\nWRITTEN-WHILE-CLOSED\n"); }, true},
      {"gone (the window marks it missing)", [&] { fs::remove(doc); }, false},
  };
  for (const auto& c : cases) {
    c.change();
    EXPECT_EQ(file_changed_since(draft), c.changed) << c.name;
  }

  // A draft without a path has no file that could have changed.
  Draft untitled{"u", std::nullopt, "2026-01-01T00:00:00Z", "text"};
  EXPECT_FALSE(file_changed_since(untitled));
  // No base but base_known set means the file did not exist when the draft began. Without that
  // flag, the draft would be judged by times, as the older format is.
  Draft new_file{"n", doc.string(), "2026-01-01T00:00:00Z", "text", std::nullopt, true};
  EXPECT_FALSE(file_changed_since(new_file));  // still nothing there
  write_doc("someone else's\n");
  // A file where none was is a change: saving the draft would overwrite what somebody else put
  // there.
  EXPECT_TRUE(file_changed_since(new_file));

  // A draft of the older format, without a base: changed if written after the draft was.
  Draft older{"o", doc.string(), "2026-01-01T00:00:00Z", "text"};
  // The file is now one hour old, between the two saved_at values tried next.
  set_mtime(-3600);
  // Later than the file's time, so the draft is the newer of the two; the year 2000 below turns
  // that round.
  older.saved_at = "2099-01-01T00:00:00Z";
  EXPECT_FALSE(file_changed_since(older));
  older.saved_at = "2000-01-01T00:00:00Z";
  EXPECT_TRUE(file_changed_since(older));
  // The change is carried into the init, where file_changed appears because it is true.
  EXPECT_EQ(recovery_init(older, "", PageLoss::crashed).to_json(),
            R"({"kind":"recovered","path":")" + doc.string() +
                R"(","markdown":"text","reason":"crashed","file_changed":true})");
}

TEST_F(DraftsTest, EditsAreJournaledFoldedIntoANewBaseAndReadBackAfterACrash) {
  const std::string base = "# Notes\n\nfirst\n";
  {
    WindowDrafts drafts{DraftsJournal(dir_)};
    drafts.save("win-0", "/a.md", base);
    drafts.flush();
    // The id is made up at the first save, so the file names below are built from it.
    const std::string id = drafts.latest("win-0")->id;
    // Kept to prove later that edits leave the base file alone.
    const std::string draft_bytes = bytes_of(dir_ / (id + ".draft"));
    std::string expected = base;
    for (int i = 0; i < 5; ++i) {
      // Puts a "k" before the final newline. The base has 15 bytes, so the first goes in at 14,
      // the next at 15, and so on.
      const DraftEdit edit{expected.size() - 1, expected.size() - 1, "k"};
      // The last argument is the text's size before the edit. It must match what the host holds,
      // which is how an edit lost on the way is noticed.
      ASSERT_TRUE(drafts.edit("win-0", "/a.md", edit, expected.size()));
      // Applied to the test's own copy only after the call, because the call needs the old size.
      apply_edit(expected, edit);
      drafts.flush();  // a key at a time, each on the disk before the next
    }
    // Another size than the host holds, or no content at all: the page must hand it all over.
    EXPECT_FALSE(drafts.edit("win-0", "/a.md", {0, 0, "x"}, 3));
    // win-9 never handed over a text, so there is nothing to edit, even though size 0 would fit an
    // empty one.
    EXPECT_FALSE(drafts.edit("win-9", "/a.md", {0, 0, "x"}, 0));
    // A refused edit changes nothing, in memory either.
    EXPECT_EQ(drafts.latest("win-0")->markdown, expected);
    // One save and five accepted edits; the two refused ones do not count.
    EXPECT_EQ(drafts.saves("win-0"), 6u);
    // The keys went to the journal: the base was not written again.
    EXPECT_EQ(bytes_of(dir_ / (id + ".draft")), draft_bytes);
    // Base, journal and lock share the draft's id.
    EXPECT_EQ(names(), (std::set<std::string>{id + ".draft", id + ".journal", id + ".lock"}));
    // As a crash leaves it: the last key's record half written.
    const auto journal_bytes = fs::file_size(dir_ / (id + ".journal"));
    // One byte short makes the fifth record incomplete, so it is dropped whole and four remain.
    fs::resize_file(dir_ / (id + ".journal"), journal_bytes - 1);
    const auto read = drafts.journal().read(id);
    ASSERT_TRUE(read);
    // Taking two bytes off the end removes the fifth "k" and the newline; the newline is then put
    // back.
    EXPECT_EQ(read->markdown, expected.substr(0, expected.size() - 2) + "\n");
    EXPECT_EQ(read->journal_edits, 4u);
    EXPECT_TRUE(read->journal_torn);
    // Growing the file again fills the missing byte with zero, so the length is right and the
    // content is not. The record must still be refused.
    fs::resize_file(dir_ / (id + ".journal"), journal_bytes);  // (zeros: still torn)
    EXPECT_EQ(drafts.journal().read(id)->journal_edits, 4u);

    // A whole hand-over is a new base: the journal starts again.
    drafts.save("win-0", "/a.md", expected);
    drafts.flush();
    // The old records were made for the old base. Replayed over the new one, they would put the
    // five keys in twice.
    EXPECT_FALSE(fs::exists(dir_ / (id + ".journal")));
    EXPECT_EQ(drafts.journal().read(id)->markdown, expected);
    ASSERT_TRUE(drafts.edit("win-0", "/a.md", {0, 0, "!"}, expected.size()));
    drafts.flush();
    EXPECT_EQ(drafts.journal().read(id)->markdown, "!" + expected);
    // Counted from the new base, not from the draft's beginning.
    EXPECT_EQ(drafts.journal().read(id)->journal_edits, 1u);
  }
}

TEST_F(DraftsTest, AJournalIsFoldedOnceItHoldsManyEditsAndAfterAFailedWrite) {
  WindowDrafts drafts{DraftsJournal(dir_)};
  drafts.save("win-0", std::nullopt, "");
  std::string expected;
  for (int i = 0; i < 1200; ++i) {
    // An empty text is still a text the host holds, so the first edit with size 0 is accepted,
    // unlike that of a window that never saved.
    ASSERT_TRUE(drafts.edit("win-0", std::nullopt, {expected.size(), expected.size(), "x"}, expected.size()));
    expected += "x";
    // Flushing after some edits and not after others covers both ways to the disk: records
    // appended at once and edits that pile up behind a write.
    if (i % 10 == 0) drafts.flush();  // edits still waiting for the disk go as one
  }
  drafts.flush();
  const std::string id = drafts.latest("win-0")->id;
  const auto read = drafts.journal().read(id);
  EXPECT_EQ(read->markdown, expected);
  // Fewer than half of the 1200 edits may remain in the journal. Without folding, the file and the
  // time to replay it would grow with every key.
  EXPECT_LT(read->journal_edits, 600u) << "folded into a new base now and then";
  EXPECT_LT(fs::file_size(dir_ / (id + ".journal")), 600u * 40);

  // A journal that cannot be written: the next edit that can be written is a whole base, so
  // no later record lands after a gap.
  fs::remove(dir_ / (id + ".journal"));
  // A folder under the journal's name makes it impossible to open as a file, so the next append
  // fails.
  fs::create_directory(dir_ / (id + ".journal"));
  // Accepted although its write will fail: the text in memory is what the page's next edit is
  // measured against.
  ASSERT_TRUE(drafts.edit("win-0", std::nullopt, {0, 0, "a"}, expected.size()));
  drafts.flush();
  fs::remove(dir_ / (id + ".journal"));
  // One byte longer, because "a" counts in memory even though it never reached the journal.
  ASSERT_TRUE(drafts.edit("win-0", std::nullopt, {0, 0, "b"}, expected.size() + 1));
  drafts.flush();
  // Both letters are there, "b" before "a", so the failed edit came back with the next write.
  EXPECT_EQ(drafts.journal().read(id)->markdown, "ba" + expected);
  // Zero shows that the text came as a whole base. A record for "b" alone would have followed a
  // gap where "a" is missing.
  EXPECT_EQ(drafts.journal().read(id)->journal_edits, 0u);
  drafts.on_failure(nullptr);
}

TEST_F(DraftsTest, DraftsOfTheOlderFormatAreReadWithoutAJournalAndContinuedWithOne) {
  // Created by hand here, since the files are put there without the journal's own write.
  ASSERT_TRUE(fs::create_directories(dir_));
  // Written before drafts had a base or a journal; a stray journal beside it is not its own.
  std::ofstream(dir_ / "old-1.draft") << "{\"path\":\"/docs/a.md\",\"saved_at\":\"2026-01-01T00:00:00Z\",\"tessel_draft\":1}\n# Old";
  // Its tag is empty, and the old draft has no tag either. Two missing tags must not count as a
  // match, or "junk" would be put before the text.
  std::ofstream(dir_ / "old-1.journal") << journal_header("") << journal_record({0, 0, "junk"});
  const DraftsJournal journal(dir_);
  EXPECT_EQ(journal.read("old-1")->markdown, "# Old");
  EXPECT_EQ(journal.read("old-1")->journal_edits, 0u);

  testing::FakeShell shell;
  AppState state(17000);
  WindowDrafts drafts{DraftsJournal(dir_)};
  ASSERT_EQ(offer_left_behind_drafts(shell, state, drafts), 1);
  // The first edit of the recovered window writes a base of its own, then edits are journaled.
  ASSERT_TRUE(drafts.edit("win-0", "/docs/a.md", {5, 5, "!"}, 5));
  // "# Old" has 5 bytes and "!" made it 6, so the second edit starts from the size the first one
  // left.
  ASSERT_TRUE(drafts.edit("win-0", "/docs/a.md", {6, 6, "?"}, 6));
  drafts.flush();
  const auto read = drafts.journal().read("old-1");
  EXPECT_EQ(read->markdown, "# Old!?");
  // The draft now has a tag, so its base was rewritten in the newer format and the stray journal
  // no longer matters.
  EXPECT_FALSE(read->journal_tag.empty());
  drafts.discard("win-0");
  drafts.flush();
  // Discarding takes the journal and lock along with the draft.
  EXPECT_TRUE(names().empty()) << ::testing::PrintToString(names());
}

TEST_F(DraftsTest, LocksOfDraftsThatAreGoneAreCleanedUnlessHeld) {
  WindowDrafts owner{DraftsJournal(dir_)};
  owner.save("win-0", std::nullopt, "live");
  owner.flush();
  const std::string live = owner.latest("win-0")->id;
  // Left by an instance that died between removing its draft and its lock.
  std::ofstream(dir_ / "gone-1.lock") << "";
  // Held by an instance that has taken its lock and not yet written its draft.
  auto held = DraftsJournal(dir_).claim("new-2");
  ASSERT_TRUE(held);
  testing::FakeShell shell;
  AppState state(17000);
  WindowDrafts second{DraftsJournal(dir_)};
  // Nothing is offered, yet the sweep at the end of the call still runs and is what this test
  // looks at.
  EXPECT_EQ(offer_left_behind_drafts(shell, state, second), 0);
  // gone-1.lock is removed because nobody holds it. new-2.lock stays although it has no draft yet:
  // removing it would let another instance claim the same id.
  EXPECT_EQ(names(), (std::set<std::string>{live + ".draft", live + ".lock", "new-2.lock"}));
}

// An instance sweeping old locks while another takes a new one: the taker's lock must be the
// one on disk, or a third claim would take the same draft beside it.
TEST_F(DraftsTest, ALockTakenWhileAnotherInstanceSweepsIsTheOneOnDisk) {
  // The folder must exist before the sweeper starts, so both threads work on the same place from
  // the first round.
  ASSERT_TRUE(fs::create_directories(dir_));
  // Atomic, because the sweeper reads it while this thread sets it.
  std::atomic<bool> done = false;
  std::thread sweeper([&] {
    const DraftsJournal other(dir_);
    while (!done) other.sweep();
  });
  const DraftsJournal journal(dir_);
  int doubled = 0;
  // The clash depends on timing, so the claim is repeated many times; the loop ends at the first
  // double.
  for (int i = 0; i < 10000 && doubled == 0; ++i) {
    // Released at the end of each round, which gives the sweeper a free lock file to remove just
    // as the next round claims it.
    const auto lock = journal.claim("new-1");
    // While the first lock is held, a second claim must fail. It could succeed only if the sweeper
    // had removed the file under the holder and a new one took its place.
    if (lock && journal.claim("new-1")) ++doubled;
  }
  // Set before join, or the sweeper would go on for ever. A thread that is still joinable when
  // destroyed ends the program, so no ASSERT stands between start and join.
  done = true;
  sweeper.join();
  EXPECT_EQ(doubled, 0);
}

TEST(Recovery, ALostPageComesBackWithItsDraftElseItsFile) {
  const Draft draft{"id", "/a.md", "t", "# edited"};
  // With a draft, its own path and text are used and the window's file is not looked at.
  EXPECT_EQ(recovery_init(draft, "/a.md", PageLoss::crashed).to_json(),
            R"({"kind":"recovered","path":"/a.md","markdown":"# edited","reason":"crashed"})");
  EXPECT_EQ(recovery_init(std::nullopt, "/b.md", PageLoss::unresponsive).to_json(),
            R"({"kind":"recovered","path":"/b.md","markdown":null,"reason":"unresponsive"})");
  // An empty window file means an untitled window, so path becomes null rather than an empty
  // string.
  EXPECT_EQ(recovery_init(std::nullopt, "", PageLoss::crashed).to_json(),
            R"({"kind":"recovered","path":null,"markdown":null,"reason":"crashed"})");
}

TEST(Recovery, APageLostBeforeOrWhileItsFileLoadsComesBackWithItsFile) {
  AppState state(17000);
  // Lost before the page took what to show: that stays as it was.
  state.store_init("win-0", WindowInit::file("/docs/b.md"));
  // This call takes the stored init out of the state. The order matters: the next one, with the
  // same arguments, finds none and goes on to recovery_init.
  EXPECT_EQ(lost_page_init(state, "win-0", std::nullopt, "", PageLoss::crashed), WindowInit::file("/docs/b.md"));
  // Lost while the file was arriving, before the page named it: the host still knows it.
  EXPECT_EQ(lost_page_init(state, "win-0", std::nullopt, "", PageLoss::crashed).to_json(),
            R"({"kind":"recovered","path":"/docs/b.md","markdown":null,"reason":"crashed"})");
  // The file the page names last wins; a draft wins over both.
  EXPECT_EQ(lost_page_init(state, "win-0", std::nullopt, "/docs/renamed.md", PageLoss::crashed).path,
            std::optional<std::string>("/docs/renamed.md"));
  const Draft draft{"id", "/docs/b.md", "2099-01-01T00:00:00Z", "# edited"};
  EXPECT_EQ(lost_page_init(state, "win-0", draft, "", PageLoss::crashed).markdown,
            std::optional<std::string>("# edited"));
}

TEST(Recovery, APageThatKeepsDyingIsReloadedAFewTimesPerMinuteOnly) {
  RecoveryBudget budget(3, std::chrono::seconds(60));
  // Times are passed in, so the test needs no waiting. Only their distances matter, not the
  // starting point.
  const auto t0 = RecoveryBudget::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(budget.spend("win-0", t0));
  EXPECT_TRUE(budget.spend("win-0", t0 + std::chrono::seconds(1)));
  EXPECT_TRUE(budget.spend("win-0", t0 + std::chrono::seconds(2)));
  // The three allowed within the last minute are used up. The refusal is not recorded, so asking
  // again does not lengthen the wait.
  EXPECT_FALSE(budget.spend("win-0", t0 + std::chrono::seconds(3)));
  EXPECT_TRUE(budget.spend("win-1", t0 + std::chrono::seconds(3)));  // per window
  // At 61 seconds the entries from 0 and 1 are at least 60 seconds old and drop out; the one from
  // 2 stays, so there is room again.
  EXPECT_TRUE(budget.spend("win-0", t0 + std::chrono::seconds(61)));
}

TEST_F(DraftsTest, AWindowHearsOfAFailedDraftOnceUntilOneIsWrittenAgain) {
  testing::FakeShell shell;
  fs::create_directories(dir_);
  const std::string blocked = (dir_ / "blocked").string();
  std::ofstream(blocked) << "a file where the drafts folder would be";
  // The path runs through a regular file, so the folder cannot be made. Unlike missing
  // permissions, this also fails for root.
  WindowDrafts drafts{DraftsJournal(blocked + "/drafts")};
  tell_windows_of_failed_drafts(drafts, shell);
  // The order matters: flush lets the write fail, and run_tasks then runs what was queued for the
  // main thread. The events add up from call to call, so the sizes below are totals.
  const auto told = [&] {
    drafts.flush();
    shell.run_tasks();
    std::vector<std::string> events;
    for (const auto& event : shell.events) events.push_back(event.label + " " + event.name + " " + event.payload);
    return events;
  };
  drafts.save("win-1", std::nullopt, "# one");
  const auto first = told();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].rfind("win-1 draft-failed {", 0), 0u) << first[0];
  // Parsed, because the payload also carries more than the two fields checked here.
  const auto failure = nlohmann::json::parse(shell.events.front().payload);
  EXPECT_EQ(failure["kind"], "not_a_folder") << "the drafts folder's path runs through a file";
  EXPECT_EQ(failure["code"], ENOTDIR);
  drafts.save("win-1", std::nullopt, "# two");
  drafts.save("win-2", std::nullopt, "# other");
  // win-1 has been told already, so only win-2 adds an event: 1 + 1.
  EXPECT_EQ(told().size(), 2u) << "once per window";
  EXPECT_EQ(shell.events.back().label, "win-2");

  fs::remove(blocked);
  drafts.save("win-1", std::nullopt, "# written");
  // The write succeeds and sends nothing, but it makes win-1 ready to be told again.
  EXPECT_EQ(told().size(), 2u);
  // By now the successful write has made a folder of that name, so it is removed with its contents
  // before the file returns.
  fs::remove_all(blocked);
  std::ofstream(blocked) << "blocked again";
  drafts.save("win-1", std::nullopt, "# three");
  EXPECT_EQ(told().size(), 3u) << "told again after a success";
  // Takes the failure callback off while the shell it reports to still exists.
  drafts.on_failure(nullptr);
}

TEST_F(DraftsTest, ThePageHandsItsDraftOverThroughTheRouter) {
  WindowDrafts drafts{DraftsJournal(dir_)};
  // Accepts calls from pages on port 17000 only, which the call from port 17001 below tests.
  CommandRouter router(localhost_capability(17000));
  add_draft_commands(router, drafts);
  const auto call = [&](const std::string& name, const json& args, const std::string& uri = "http://127.0.0.1:17000/") {
    // Stays in place if the router never calls back, so a lost answer fails the comparison instead
    // of looking like an empty one.
    std::string answer = "unanswered";
    router.call(name, args, {"win-3", uri, true}, [&](Outcome<std::string> result) {
      answer = result ? "ok:" + result.value() : "error:" + result.error();
    });
    return answer;
  };
  EXPECT_EQ(call("save_draft", {{"path", nullptr}}),
            "error:invalid args `markdown` for command `save_draft`: missing required key markdown");
  EXPECT_EQ(call("save_draft", {{"markdown", "x"}, {"path", 3}}),
            "error:invalid args `path` for command `save_draft`: expected a string or null");
  // Only the start is compared: what matters is the refusal, not its wording.
  EXPECT_EQ(call("save_draft", {{"markdown", "x"}}, "http://127.0.0.1:17001/").rfind("error:", 0), 0u);
  // The three refused calls must not have reached the drafts.
  EXPECT_EQ(drafts.saves("win-3"), 0u);

  EXPECT_EQ(call("save_draft", {{"markdown", "# typed"}, {"path", "/n.md"}}), "ok:null");
  drafts.flush();
  ASSERT_EQ(drafts.journal().all().size(), 1u);
  EXPECT_EQ(drafts.journal().all()[0].path, std::optional<std::string>("/n.md"));
  // "# typed" has 7 bytes, so this appends the "!" and the host then holds 8.
  EXPECT_EQ(call("edit_draft", {{"from", 7}, {"to", 7}, {"text", "!"}, {"size", 7}, {"path", "/n.md"}}), "ok:true");
  // A wrong size is an answer, not an error: false tells the page to send the whole text with
  // save_draft.
  EXPECT_EQ(call("edit_draft", {{"from", 0}, {"to", 0}, {"text", "!"}, {"size", 7}, {"path", "/n.md"}}), "ok:false")
      << "the host holds 8 bytes: the page must hand it all over";
  // A negative offset is refused while the arguments are read. Taken as unsigned, it would become
  // a huge position.
  EXPECT_EQ(call("edit_draft", {{"from", -1}, {"to", 0}, {"text", "!"}, {"size", 8}, {"path", nullptr}}),
            "error:invalid args `from` for command `edit_draft`: expected a whole number from 0 up");
  drafts.flush();
  EXPECT_EQ(drafts.journal().all()[0].markdown, "# typed!");
  EXPECT_EQ(call("clear_draft", json::object()), "ok:null");
  drafts.flush();
  EXPECT_TRUE(drafts.journal().all().empty());
}

TEST_F(DraftsTest, WhatThePageHadTakenOfItsKeysGoesWithEachDraftItHolds) {
  WindowDrafts drafts{DraftsJournal(dir_)};
  KeysTaken taken;
  CommandRouter router(localhost_capability(17000));
  // The tracker is optional: the test before this one leaves it out, and the commands work the
  // same without it.
  add_draft_commands(router, drafts, {}, &taken);
  const auto call = [&](const std::string& name, const json& args) {
    std::string answer = "unanswered";
    router.call(name, args, {"win-4", "http://127.0.0.1:17000/", true},
                [&](Outcome<std::string> result) { answer = result ? result.value() : "error:" + result.error(); });
    return answer;
  };
  EXPECT_EQ(taken.of("win-4"), TakenKeys{}) << "a page that said nothing has taken none";
  // Three keys are in this draft, with the caret at 4 after an "a". These go to the tracker along
  // with the text.
  EXPECT_EQ(call("save_draft", {{"markdown", "# a"}, {"path", nullptr}, {"keys", 3}, {"caret", 4}, {"before", "a"}}), "null");
  EXPECT_EQ(taken.of("win-4"), (TakenKeys{3, 4, "a"}));
  EXPECT_EQ(call("edit_draft", {{"from", 3}, {"to", 3}, {"text", "b"}, {"size", 3}, {"path", nullptr}, {"keys", 4}, {"caret", 5},
                                {"before", "ab"}}),
            "true");
  EXPECT_EQ(taken.of("win-4"), (TakenKeys{4, 5, "ab"}));
  // An edit the host could not apply holds none of the keys it names.
  EXPECT_EQ(call("edit_draft", {{"from", 0}, {"to", 0}, {"text", "c"}, {"size", 99}, {"path", nullptr}, {"keys", 5}, {"caret", 6},
                                {"before", "abc"}}),
            "false");
  // If the refused edit were noted, key 5 would count as safe, and after a lost page it would not
  // be offered again.
  EXPECT_EQ(taken.of("win-4"), (TakenKeys{4, 5, "ab"}));
  // The size is right, so it is the key count alone that gets the call refused.
  EXPECT_EQ(call("edit_draft", {{"from", 0}, {"to", 0}, {"text", ""}, {"size", 4}, {"path", nullptr}, {"keys", -1}}),
            "error:invalid args `keys` for command `edit_draft`: expected a whole number from 0 up");
  // Saved: every key is in the file, and no caret of a draft is left.
  EXPECT_EQ(call("clear_draft", {{"keys", 9}}), "null");
  // Nine keys, although the last draft held four: the ones between are in the saved file and must
  // not be typed again.
  EXPECT_EQ(taken.of("win-4"), (TakenKeys{9, std::nullopt, ""}));

  // Where keys went as the page's focus moved: a field's name, kept short, or the document.
  EXPECT_EQ(call("aim_keys", {{"keys", 10}, {"place", "the \u201cFind\u201d field"}}), "null");
  // Cut to 80 characters and an ellipsis, as the list below shows, so a page cannot make the host
  // keep names of any length.
  EXPECT_EQ(call("aim_keys", {{"keys", 12}, {"place", std::string(200, 'x')}}), "null");
  // Null stands for the document and is kept as an empty place.
  EXPECT_EQ(call("aim_keys", {{"keys", 14}, {"place", nullptr}}), "null");
  EXPECT_EQ(call("aim_keys", {{"keys", 15}, {"place", 3}}), "error:invalid args `place` for command `aim_keys`: expected a string or null");
  // The refused call at key 15 left no entry. The first entry names a field because the document
  // is the starting place and needs no entry of its own.
  EXPECT_EQ(taken.aims_of("win-4"), (std::vector<KeysAim>{{10, "the \u201cFind\u201d field"}, {12, std::string(80, 'x') + "\u2026"}, {14, ""}}));

  WindowInit init = WindowInit::recovered("/a.md", "# ab", "unresponsive");
  // The fields are the text to type again, the number of other presses, the text among those, and
  // where the first of them went.
  init.untaken = UntakenKeys{" two\n", 2, "x", "the \u201cFind\u201d field"};
  init.taken = TakenKeys{4, 5, "ab"};
  // One JSON object joins both structs: caret and before come from taken, the rest from untaken.
  // The count of 4 taken keys is not passed on.
  EXPECT_EQ(init.to_json(),
            R"({"kind":"recovered","path":"/a.md","markdown":"# ab","reason":"unresponsive",)"
            R"("untaken_keys":{"text":" two\n","other":2,"rest":"x","place":"the “Find” field","caret":5,"before":"ab"}})");
}

}  // namespace
}  // namespace tessel
