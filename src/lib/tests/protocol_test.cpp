#include "lib/protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <set>
#include <string>

#include "lib/closing.h"
#include "lib/command_router.h"
#include "lib/draft_commands.h"
#include "lib/host_commands.h"
#include "lib/menu.h"
#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

template <class List>
std::set<std::string> as_set(const List& list) {
  return {list.begin(), list.end()};
}

TEST(Protocol, TheHostHandlesEveryCommandOfTheTableButTheShellsDottedFacilities) {
  testing::FakeShell shell;
  AppState state{17000};
  UnsavedWork unsaved;
  WindowDrafts drafts{DraftsJournal(std::filesystem::temp_directory_path() / "tessel-protocol-test")};
  CommandRouter router{localhost_capability(17000)};
  add_host_commands(router, shell, state, unsaved);
  add_draft_commands(router, drafts);

  std::set<std::string> table, dotted;
  for (const auto& command : protocol::kCommands) {
    EXPECT_TRUE(table.emplace(command.name).second) << command.name << " is in the table twice";
    if (command.name.find('.') != std::string_view::npos) dotted.emplace(command.name);
  }
  // What the host leaves unhandled is exactly the shell's facilities (window.*, dialog.*,
  // opener.*, event.*), and it registers nothing the table lacks.
  EXPECT_FALSE(dotted.empty());
  EXPECT_EQ(as_set(router.unhandled()), dotted);
  for (const auto& name : router.names()) EXPECT_TRUE(table.contains(name)) << name << " is not in the table";
}

TEST(Protocol, EveryEventAndErrorKindHasOneNameOnTheWire) {
  EXPECT_EQ(as_set(protocol::kEvents).size(), protocol::kEvents.size());
  for (const auto name : protocol::kEvents) EXPECT_FALSE(protocol::find_command(name)) << name;
  std::set<std::string> kinds;
  for (std::size_t i = 0; i < protocol::kErrorKinds.size(); ++i)
    kinds.emplace(error_kind_name(static_cast<ErrorKind>(i)));
  EXPECT_EQ(kinds, as_set(protocol::kErrorKinds));
  EXPECT_EQ(error_kind_name(ErrorKind::disk_full), "disk_full");
  EXPECT_EQ(kind_of_errno(ENOSPC), ErrorKind::disk_full);
  EXPECT_EQ(kind_of_errno(0), ErrorKind::internal);
}

TEST(Protocol, AFailureReachesThePageWithItsKindCodeDetailAndAnyKeptCopy) {
  const auto plain = nlohmann::json::parse(failure_json(Failure{"No space left on device (os error 28)", ENOSPC}));
  EXPECT_EQ(plain, (nlohmann::json{{"kind", "disk_full"}, {"code", ENOSPC}, {"detail", "No space left on device (os error 28)"}}));
  Failure kept{"disk full; the previous content is in /b/1-notes.md", ENOSPC};
  kept.backup = "/b/1-notes.md";
  EXPECT_EQ(nlohmann::json::parse(failure_json(kept))["backup"], "/b/1-notes.md");
  EXPECT_EQ(nlohmann::json::parse(failure_json(Failure{"bad", 0, ErrorKind::invalid_argument}))["kind"], "invalid_argument");
}

TEST(Protocol, EveryOwnMenuItemIsCarriedOutByTheNativeSideOrThePage) {
  std::set<std::string> own;
  for (const auto& submenu : application_menu())
    for (const auto& entry : submenu.entries)
      if (entry.kind == MenuEntry::Kind::own) own.insert(entry.id);
  own.insert(kSaveAndClose);

  std::set<std::string> handled = as_set(protocol::kPageMenuCommands);
  for (const auto id : protocol::kNativeMenuCommands)
    EXPECT_TRUE(handled.emplace(id).second) << id << " is claimed by both sides";
  EXPECT_EQ(handled, own);
}

}  // namespace
}  // namespace tessel
