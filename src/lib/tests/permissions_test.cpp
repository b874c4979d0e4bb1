#include "lib/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/command_router.h"
#include "lib/protocol.h"

namespace tessel {
namespace {

// What one call answers: "ok:<json>" or "error:<kind>".
std::string answer(const CommandRouter& router, const std::string& name, const std::string& uri, bool proven = true) {
  std::string result = "unanswered";
  router.call(name, nlohmann::json::object(), {"win-0", uri, proven}, [&result](Outcome<std::string> outcome) {
    result = outcome ? "ok:" + outcome.value() : "error:" + std::string(error_kind_name(outcome.kind()));
  });
  return result;
}

TEST(Permissions, OnlyCommandsOfTheTableAreCalledWhateverIsRegistered) {
  CommandRouter router{localhost_capability(15000)};
  std::vector<std::string> called;
  const auto handler = [&called](const nlohmann::json&, const CallContext& context, Reply reply) {
    called.push_back(context.command);
    reply(std::string("null"));
  };
  // A handler registered under a name the table does not hold is never reached.
  router.add("delete_everything", handler);
  router.add("window.set_title_everywhere", handler);
  router.add(protocol::command::window_set_title, handler);
  router.add(protocol::command::clear_draft, handler);

  const std::string page = "http://127.0.0.1:15000/";
  EXPECT_EQ(answer(router, "delete_everything", page), "error:not_allowed");
  EXPECT_EQ(answer(router, "window.set_title_everywhere", page), "error:not_allowed");
  EXPECT_EQ(answer(router, "window.set_title", page), "ok:null");
  EXPECT_EQ(answer(router, "clear_draft", page), "ok:null");
  // A command of the table that nobody registered, another origin, a page not proven ours.
  EXPECT_EQ(answer(router, "read_file", page), "error:not_allowed");
  EXPECT_EQ(answer(router, "clear_draft", "http://127.0.0.1:15001/"), "error:not_allowed");
  EXPECT_EQ(answer(router, "clear_draft", page, false), "error:not_allowed");
  EXPECT_EQ(called, (std::vector<std::string>{"window.set_title", "clear_draft"}));
}

TEST(Permissions, TheCapabilityGrantsWhatTheTableGivesItsCommandsAndNothingElse) {
  const Capability capability = localhost_capability(15000);
  for (const auto& command : protocol::kCommands) EXPECT_TRUE(capability.grants(command.permission)) << command.name;
  for (const char* permission : {"allow-delete-everything", "", "core:window:allow-close", "allow-read-file "})
    EXPECT_FALSE(capability.grants(permission)) << permission;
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
