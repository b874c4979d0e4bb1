#include "lib/questions.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(SaveChangesQuestion, OneDocumentNamesItAndTheButtonsSayWhatTheyDo) {
  const auto closing = save_changes_question({{"\u2022 notes.md", true}}, false);
  EXPECT_EQ(closing.heading, "Save changes to “notes.md” before closing?");
  EXPECT_EQ(closing.body, "If you don’t save, your changes will be lost.");
  EXPECT_EQ(closing.discard, "Close _Without Saving");
  EXPECT_EQ(closing.cancel, "_Cancel");
  EXPECT_EQ(closing.save, "_Save");

  const auto untitled = save_changes_question({{"\u2022 ", false}}, true);
  EXPECT_EQ(untitled.heading, "Save changes to “Untitled” before quitting?");
  EXPECT_EQ(untitled.discard, "Quit _Without Saving");
  EXPECT_EQ(untitled.save, "_Save As…");
}

TEST(SaveChangesQuestion, SeveralDocumentsAreListedAndQuittingSaysQuit) {
  const auto quitting = save_changes_question({{"\u2022 notes.md", true}, {"\u2022 Untitled", false}}, true);
  EXPECT_EQ(quitting.heading, "Save changes to 2 documents before quitting?");
  EXPECT_EQ(quitting.body, "• notes.md\n• Untitled\n\nIf you don’t save, the changes to all of them will be lost.");
  EXPECT_EQ(quitting.discard, "Quit _Without Saving");
  EXPECT_EQ(quitting.save, "_Save All");
}

}  // namespace
}  // namespace tessel
