#include "lib/protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(Protocol, TheHostAnswersExactlyThePageCommandsThatAreNotTheShells) {
  testing::FakeShell shell;
  AppState state{17000};
  UnsavedWork unsaved;
  WindowDrafts drafts{DraftsJournal(std::filesystem::temp_directory_path() / "tessel-protocol-test")};
  CommandRouter router{localhost_capability(17000)};
  add_host_commands(router, shell, state, unsaved);
  add_draft_commands(router, drafts);

  std::set<std::string> host_side;
  for (const auto name : kPageCommands)
    if (name.find('.') == std::string_view::npos) host_side.emplace(name);
  EXPECT_EQ(as_set(router.names()), host_side);
  EXPECT_EQ(as_set(kPageCommands).size(), kPageCommands.size());  // no name twice
}

TEST(Protocol, EveryOwnMenuItemIsCarriedOutByTheNativeSideOrThePage) {
  std::set<std::string> own;
  for (const auto& submenu : application_menu())
    for (const auto& entry : submenu.entries)
      if (entry.kind == MenuEntry::Kind::own) own.insert(entry.id);
  own.insert(kSaveAndClose);

  std::set<std::string> handled = as_set(kPageMenuCommands);
  for (const auto id : kNativeMenuCommands)
    EXPECT_TRUE(handled.emplace(id).second) << id << " is claimed by both sides";
  EXPECT_EQ(handled, own);
}

}  // namespace
}  // namespace tessel
