#include "lib/windows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "lib/launch_events.h"
#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("tessel-test-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WindowInit, JsonHasKindThenPathAlways) {
  EXPECT_EQ(WindowInit::file("/tmp/a \"b\".md").to_json(), R"({"kind":"file","path":"/tmp/a \"b\".md"})");
  EXPECT_EQ(WindowInit::welcome().to_json(), R"({"kind":"welcome","path":null})");
  EXPECT_EQ(WindowInit::blank().to_json(), R"({"kind":"blank","path":null})");
}

TEST(Windows, LabelsCountUpAndPositionsCascadeInEights) {
  FakeShell shell;
  AppState state(17000);
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(create_window(shell, state, WindowInit::blank()));
  ASSERT_EQ(shell.created.size(), 9u);
  EXPECT_EQ(shell.created[0].label, "win-0");
  EXPECT_EQ(shell.created[0].url, "http://127.0.0.1:17000");
  EXPECT_EQ(shell.created[0].title, "Tessel");
  EXPECT_EQ(std::make_pair(shell.created[0].width, shell.created[0].height), std::make_pair(760, 1020));
  EXPECT_EQ(std::make_pair(shell.created[0].min_width, shell.created[0].min_height), std::make_pair(760, 500));
  EXPECT_EQ(std::make_pair(shell.created[0].x, shell.created[0].y), std::make_pair(140, 80));
  EXPECT_EQ(std::make_pair(shell.created[7].x, shell.created[7].y), std::make_pair(336, 276));
  EXPECT_EQ(shell.created[8].label, "win-8");
  EXPECT_EQ(std::make_pair(shell.created[8].x, shell.created[8].y), std::make_pair(140, 80));
}

TEST(Windows, RecordIsTakenOnceAndOnlyByItsOwnWindow) {
  FakeShell shell;
  AppState state(17000);
  ASSERT_TRUE(create_window(shell, state, WindowInit::file("/docs/a.md")));
  ASSERT_TRUE(create_window(shell, state, WindowInit::blank()));
  EXPECT_EQ(state.take_init("win-1"), WindowInit::blank());
  EXPECT_EQ(state.take_init("win-1"), std::nullopt);
  // A window names its file from the start, before its page has read it.
  EXPECT_EQ(shell.created[0].title, "a.md");
  EXPECT_EQ(shell.created[1].title, "Tessel");
  EXPECT_EQ(state.take_init("win-0"), WindowInit::file("/docs/a.md"));
  EXPECT_EQ(state.take_init("win-7"), std::nullopt);
}

TEST(Windows, FailedCreationConsumesTheNumberAndLeavesNoRecord) {
  FakeShell shell;
  AppState state(17000);
  shell.fail_create = true;
  EXPECT_FALSE(create_window(shell, state, WindowInit::blank()));
  EXPECT_EQ(state.take_init("win-0"), std::nullopt);
  shell.fail_create = false;
  EXPECT_EQ(create_window(shell, state, WindowInit::blank()).value(), "win-1");
}

TEST(Windows, OpeningLaterWaitsForTheMainLoop) {
  FakeShell shell;
  AppState state(17000);
  open_window_later(shell, state, WindowInit::file("/x.md"));
  EXPECT_TRUE(shell.created.empty());
  shell.run_tasks();
  ASSERT_EQ(shell.created.size(), 1u);
  EXPECT_EQ(state.take_init("win-0"), WindowInit::file("/x.md"));
}

TEST(SupportDir, FollowsXdgDataHomeElseHome) {
  const auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
      const auto found = vars.find(name);
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  };
  EXPECT_EQ(app_support_dir(env({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}})), fs::path("/data/com.tessel.app"));
  EXPECT_EQ(app_support_dir(env({{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}})),
            fs::path("/home/u/.local/share/com.tessel.app"));
  EXPECT_EQ(app_support_dir(env({{"HOME", "/home/u"}})), fs::path("/home/u/.local/share/com.tessel.app"));
  EXPECT_EQ(app_support_dir(env({})), std::nullopt);
}

TEST(FirstWindow, WelcomeOnceThenBlankAndBlankWhenMarkerCannotBeWritten) {
  const fs::path root = fresh_dir("marker");
  const fs::path support = root / "deep" / "com.tessel.app";
  EXPECT_EQ(first_window_kind(support), WindowInit::Kind::welcome);
  EXPECT_EQ(slurp(support / ".welcomed"), "1");
  EXPECT_EQ(first_window_kind(support), WindowInit::Kind::blank);
  EXPECT_EQ(first_window_kind(std::nullopt), WindowInit::Kind::blank);

  // A regular file where the folder should be: nothing can be created there.
  std::ofstream(root / "blocker") << "x";
  EXPECT_EQ(first_window_kind(root / "blocker" / "com.tessel.app"), WindowInit::Kind::blank);
  fs::remove_all(root);
}

TEST(FileUris, OnlyLocalFileUrisBecomePaths) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"file:///home/u/notes.md", "/home/u/notes.md"},
      {"file://localhost/home/u/a%20b.md", "/home/u/a b.md"},
      {"FILE:///x/%C3%A9t%C3%A9.md", "/x/\xC3\xA9t\xC3\xA9.md"},
      {"file:///x/bad%FF.md", "/x/bad\xEF\xBF\xBD.md"},
      {"file://server/share/a.md", std::nullopt},
      {"https://example.com/a.md", std::nullopt},
      {"file:///x/%00.md", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(file_uri_to_path(uri), path) << uri;
}

TEST(LaunchEvents, ReadyGivesWelcomeOnceAndNothingWhenFilesCameFirst) {
  const fs::path support = fresh_dir("launch") / "com.tessel.app";
  {
    FakeShell shell;
    AppState state(17000);
    LaunchEvents launch(shell, state, support);
    launch.files_opened({"file:///a.md", "https://example.com", "file:///b.md"});
    launch.ready();
    EXPECT_EQ(shell.open, (std::vector<std::string>{"win-0", "win-1"}));
    EXPECT_EQ(state.take_init("win-1"), WindowInit::file("/b.md"));
    EXPECT_FALSE(fs::exists(support / ".welcomed"));
  }
  {
    FakeShell shell;
    AppState state(17000);
    LaunchEvents launch(shell, state, support);
    launch.ready();
    EXPECT_EQ(state.take_init("win-0"), WindowInit::welcome());
  }
  {
    FakeShell shell;
    AppState state(17000);
    LaunchEvents launch(shell, state, support);
    launch.ready();
    EXPECT_EQ(state.take_init("win-0"), WindowInit::blank());
    shell.open.clear();  // the last window was closed
    launch.reopen();
    EXPECT_EQ(shell.created.back().label, "win-1");
    EXPECT_EQ(state.take_init("win-1"), WindowInit::blank());
    launch.reopen();  // a window is visible: it is brought forward, none is added
    EXPECT_EQ(shell.created.size(), 2u);
  }
  fs::remove_all(support.parent_path());
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(OpenDocuments, AFileAlreadyOpenPresentsItsWindowInsteadOfASecondOne) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tessel-open-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  const std::string file = (dir / "a.md").string();
  std::ofstream(file) << "A\n";
  fs::create_symlink(dir / "a.md", dir / "link.md");

  testing::FakeShell shell;
  AppState state(17000);
  LaunchEvents launch(shell, state, std::nullopt);
  launch.files_opened({"file://" + file});
  ASSERT_EQ(shell.created.size(), 1u);
  // The same file by another spelling or through a link, from a launch or from a page.
  launch.files_opened({"file://" + (dir / "sub" / ".." / "a.md").string(), "file://" + (dir / "link.md").string()});
  open_window_later(shell, state, WindowInit::file(file));
  shell.focused.clear();
  shell.run_tasks();
  EXPECT_EQ(shell.created.size(), 1u);
  EXPECT_EQ(shell.focused, "win-0");  // presented

  // Once the window has gone, or moved to another file, the path opens a new window.
  shell.open.clear();
  launch.files_opened({"file://" + file});
  EXPECT_EQ(shell.created.size(), 2u);
  state.documents.bind("win-1", (dir / "b.md").string());
  launch.files_opened({"file://" + file});
  EXPECT_EQ(shell.created.size(), 3u);

  // A window recovering the file's draft holds that file from the start, before its page says so.
  shell.open.clear();
  const std::string c = (dir / "c.md").string();
  std::ofstream(c) << "c\n";
  ASSERT_TRUE(create_window(shell, state, WindowInit::recovered(c, std::string("c edited"), "left-behind")));
  launch.files_opened({"file://" + c});
  EXPECT_EQ(shell.created.size(), 4u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessel
