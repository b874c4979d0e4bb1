#include "lib/export_name.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ExportName, TheDocumentsNameWithTheNewExtension) {
  EXPECT_EQ(export_name("notes.md", "pdf"), "notes.pdf");
  EXPECT_EQ(export_name("\u2022 notes.md", "pdf"), "notes.pdf");
  EXPECT_EQ(export_name("Plan.MARKDOWN", "html"), "Plan.html");
  EXPECT_EQ(export_name("Untitled", "pdf"), "Untitled.pdf");
  EXPECT_EQ(export_name("v1.2 plan", "pdf"), "v1.2 plan.pdf");
  EXPECT_EQ(export_name(".md", "pdf"), ".md.pdf");  // a hidden file named ".md"
  EXPECT_EQ(export_name("", "pdf"), "Untitled.pdf");
}

}  // namespace
}  // namespace tessel
