/*
 * Pins how an export gets its name: a leading bullet mark and a Markdown extension are dropped,
 * the new extension is added, and an empty name becomes Untitled.
 */
#include "lib/export_name.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ExportName, TheDocumentsNameWithTheNewExtension) {
  EXPECT_EQ(export_name("notes.md", "pdf"), "notes.pdf");
  EXPECT_EQ(export_name("\u2022 notes.md", "pdf"), "notes.pdf");
  EXPECT_EQ(export_name("Plan.MARKDOWN", "html"), "Plan.html");
  EXPECT_EQ(export_name("Untitled", "pdf"), "Untitled.pdf");
  // The text after this dot is not a Markdown extension, so it stays and .pdf is added behind it.
  EXPECT_EQ(export_name("v1.2 plan", "pdf"), "v1.2 plan.pdf");
  EXPECT_EQ(export_name(".md", "pdf"), ".md.pdf");  // a hidden file named ".md"
  EXPECT_EQ(export_name("", "pdf"), "Untitled.pdf");
}

TEST(ExportName, TheTitleIsTheNameWithoutItsMarkdownExtension) {
  EXPECT_EQ(exported_title("\u2022 Field notes.markdown"), "Field notes");
  EXPECT_EQ(exported_title("Untitled"), "Untitled");
  EXPECT_EQ(exported_title(""), "Untitled");
}

TEST(ExportName, ProposedBesideTheDocumentWhenItHasAFile) {
  EXPECT_EQ(export_path("/home/ann/docs/notes.md", "notes.md", "pdf"), "/home/ann/docs/notes.pdf");
  // The file's own name wins over a title that says more ("(deleted)").
  EXPECT_EQ(export_path("/home/ann/docs/notes.md", "notes.md (deleted)", "html"), "/home/ann/docs/notes.html");
  // Without a path there is no folder to join, so the title, less its bullet, gives the whole
  // answer.
  EXPECT_EQ(export_path("", "\u2022 Untitled", "pdf"), "Untitled.pdf");
  EXPECT_EQ(export_path("relative.md", "relative.md", "pdf"), "relative.pdf");
}

}  // namespace
}  // namespace tessel
