/*
 * Tests what closing a window and quitting do with unsaved work. UnsavedWork says which windows
 * are edited, may_close_now and quit_asking put one question to the shell when needed, and the
 * answer is carried out as a close, an exit or an event to the page. FakeShell answers from its
 * answer field and records questions, closes, exits and events for the checks.
 */
#include "lib/closing.h"

#include <gtest/gtest.h>

#include "lib/menu.h"
#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

using testing::FakeShell;
using Choice = Shell::SaveChoice;

// Payloads are JSON, so a string keeps its quotes in the joined text.
std::vector<std::string> sent(const FakeShell& shell) {
  std::vector<std::string> events;
  for (const auto& event : shell.events) events.push_back(event.label + " " + event.payload);
  return events;
}

TEST(Closing, AnUneditedWindowClosesAtOnceAnEditedOneAsksAndFollowsTheAnswer) {
  struct Case {
    Choice answer;
    std::vector<std::string> closed, events;
  };
  const std::vector<Case> cases = {
      {Choice::cancel, {}, {}},
      {Choice::discard, {"win-1"}, {}},
      // The page saves and closes its own window only when the save worked.
      {Choice::save, {}, {"win-1 \"saveAndClose\""}},
  };
  for (const auto& c : cases) {
    // Fresh objects for each case, because the fake shell's records add up.
    FakeShell shell;
    UnsavedWork unsaved;
    shell.open = {"win-0", "win-1"};
    unsaved.set_edited("win-1", true);
    EXPECT_TRUE(may_close_now(shell, unsaved, "win-0"));
    EXPECT_TRUE(shell.questions.empty());

    // Set before the call: the fake gives this answer while may_close_now runs.
    shell.answer = c.answer;
    // False even when the answer is discard: the caller must not close the window itself, since
    // that answer closes it through the shell.
    EXPECT_FALSE(may_close_now(shell, unsaved, "win-1"));
    ASSERT_EQ(shell.questions.size(), 1u);
    EXPECT_EQ(shell.questions[0].labels, std::vector<std::string>{"win-1"});
    EXPECT_FALSE(shell.questions[0].quitting);
    EXPECT_EQ(shell.closed, c.closed);
    EXPECT_EQ(sent(shell), c.events);
    EXPECT_TRUE(shell.exits.empty());
  }
}

TEST(Closing, QuitNamesEveryEditedDocumentInOneQuestion) {
  struct Case {
    Choice answer;
    std::vector<int> exits;
    std::vector<std::string> closed, events;
  };
  const std::vector<Case> cases = {
      {Choice::cancel, {}, {}, {}},
      {Choice::discard, {0}, {}, {}},
      // Saving closes the clean window, asks each edited page to save and close, and leaves
      // the end of the process to the last window closing.
      {Choice::save, {}, {"win-1"}, {"win-0 \"saveAndClose\"", "win-2 \"saveAndClose\""}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    AppState state(17000);
    UnsavedWork unsaved;
    MenuHandler menu(shell, state, unsaved);
    shell.open = {"win-0", "win-1", "win-2"};
    unsaved.set_edited("win-0", true);
    unsaved.set_edited("win-2", true);
    shell.answer = c.answer;
    menu.choose("quit");
    ASSERT_EQ(shell.questions.size(), 1u);
    // win-1 is clean and so is not named, though saving closes it.
    EXPECT_EQ(shell.questions[0].labels, (std::vector<std::string>{"win-0", "win-2"}));
    EXPECT_TRUE(shell.questions[0].quitting);
    EXPECT_EQ(shell.exits, c.exits);
    EXPECT_EQ(shell.closed, c.closed);
    EXPECT_EQ(sent(shell), c.events);
  }
}

TEST(Closing, QuitWithoutEditedDocumentsEndsAtOnce) {
  FakeShell shell;
  UnsavedWork unsaved;
  shell.open = {"win-0"};
  unsaved.set_edited("win-0", true);
  // The last report counts: edited and then clean again leaves nothing to ask about.
  unsaved.set_edited("win-0", false);
  quit_asking(shell, unsaved);
  EXPECT_TRUE(shell.questions.empty());
  EXPECT_EQ(shell.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace tessel
