#include "lib/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

TEST(RecentFiles, TheMenuListsTesselsTenNewestFilesThatStillExist) {
  std::vector<RecentFile> files;
  for (int i = 0; i < 12; ++i) files.push_back({"file:///n" + std::to_string(i), "n" + std::to_string(i), 100 + i, true, true});
  files.push_back({"file:///other", "other", 500, false, true});  // another program's
  files.push_back({"file:///gone", "gone", 600, true, false});    // deleted since
  const auto shown = recent_files_to_show(files);
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown.front().uri, "file:///n11");
  EXPECT_EQ(shown.back().uri, "file:///n2");
  EXPECT_TRUE(recent_files_to_show({}).empty());
}

}  // namespace
}  // namespace tessel
