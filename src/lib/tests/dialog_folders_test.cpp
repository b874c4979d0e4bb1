/*
 * Tests the fallback chain for a file dialog's first folder, on real folders because the result
 * depends on what exists.
 */
#include "lib/dialog_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(DialogFolders, DocumentFolderThenLastUsedThenDocumentsThenHome) {
  const fs::path home = fs::temp_directory_path() / ("tessel-folders-" + std::to_string(::getpid()));
  fs::create_directories(home / "notes");
  std::map<std::string, std::string> vars = {{"HOME", home.string()}};
  // Reads vars by reference, so clearing the map later takes HOME away from this same lookup.
  const EnvLookup env = [&vars](const char* name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
  DialogFolders folders;
  EXPECT_EQ(folders.start_folder("", env), home.string());  // never the working folder
  fs::create_directories(home / "Documents");
  EXPECT_EQ(folders.start_folder("", env), (home / "Documents").string());

  // The flag tells a file from a folder: false remembers the parent, here notes, and true
  // remembers the path itself.
  folders.remember((home / "notes" / "a.md").string(), false);
  EXPECT_EQ(folders.start_folder("", env), (home / "notes").string());
  folders.remember(home.string(), true);
  EXPECT_EQ(folders.start_folder("", env), home.string());

  // The document's own folder wins, unless it has gone.
  EXPECT_EQ(folders.start_folder((home / "notes" / "b.md").string(), env), (home / "notes").string());
  // The folder "gone" does not exist, so the last used one, home by now, is taken.
  EXPECT_EQ(folders.start_folder((home / "gone" / "c.md").string(), env), home.string());

  vars.clear();
  // A new object, because the first one still remembers home.
  DialogFolders fresh;
  EXPECT_EQ(fresh.start_folder("", env), "");
  fs::remove_all(home);
}

}  // namespace
}  // namespace tessel
