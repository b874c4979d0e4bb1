#include "lib/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

TEST(Permissions, EveryCommandIsGrantedByItsOwnPermissionInTableOrder) {
  const std::vector<std::string> commands = {"read_file",        "write_file",      "rename_file",
                                             "open_new_window",  "take_window_init", "set_zoom",
                                             "set_represented_file", "set_document_edited",
                                             "save_draft",       "edit_draft",      "clear_draft",
                                             "close_window",     "save_picture"};
  ASSERT_EQ(kPagePermissions.size(), 19u);
  const Capability capability = localhost_capability(15000);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string permission = command_permission(commands[i]);
    EXPECT_EQ(kPagePermissions[6 + i], permission);
    EXPECT_TRUE(capability.grants(permission));
    EXPECT_FALSE(capability.grants("deny-" + permission.substr(6)));
  }
  EXPECT_EQ(command_permission("take_window_init"), "allow-take-window-init");
  EXPECT_FALSE(capability.grants("allow-delete-everything"));
}

TEST(Permissions, TheCapabilityCoversOnlyThisRunsLoopbackOrigin) {
  const Capability capability = localhost_capability(15000);
  EXPECT_EQ(capability.remote_origin, "http://127.0.0.1:15000");
  EXPECT_TRUE(capability.covers("http://127.0.0.1:15000/"));
  EXPECT_FALSE(capability.covers("http://127.0.0.1:1500/"));
  EXPECT_FALSE(capability.covers("http://127.0.0.1:150000/"));
  EXPECT_FALSE(capability.covers("http://127.0.0.1:15000.evil.example/"));
}

}  // namespace
}  // namespace tessel
