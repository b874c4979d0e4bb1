/*
 * Tests how the appearance choice is located, stored and applied: settings_file picks the path
 * from environment values, write_appearance and read_appearance pass the choice through a real
 * file, and prefers_dark combines it with the desktop's preference.
 */
#include "lib/appearance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The lambda owns a copy of the map, so the lookup outlives this call and does not depend on the
// real environment.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(Appearance, SettingsFileUnderTheConfigFolder) {
  EXPECT_EQ(settings_file(env_of({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})), fs::path("/c/com.tessel.app/settings.ini"));
  // A relative or empty XDG_CONFIG_HOME is ignored.
  EXPECT_EQ(settings_file(env_of({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})), fs::path("/h/.config/com.tessel.app/settings.ini"));
  EXPECT_EQ(settings_file(env_of({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})), fs::path("/h/.config/com.tessel.app/settings.ini"));
  EXPECT_EQ(settings_file(env_of({})), std::nullopt);
}

TEST(Appearance, ChoiceIsRememberedAndOtherLinesKept) {
  // The process id keeps parallel runs apart; the folder is cleared first because an id can come
  // round again.
  const fs::path dir = fs::temp_directory_path() / ("tessel-appearance-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "com.tessel.app" / "settings.ini";
  EXPECT_EQ(read_appearance(file), Appearance::system);  // no file yet

  ASSERT_TRUE(write_appearance(file, Appearance::dark));  // makes the folders
  EXPECT_EQ(read_appearance(file), Appearance::dark);
  EXPECT_EQ(slurp(file), "appearance=dark\n");

  {
    // The inner block closes the stream, which puts the line in the file before write_appearance
    // runs.
    std::ofstream out(file, std::ios::app);
    out << "other=1\n";
  }
  ASSERT_TRUE(write_appearance(file, Appearance::light));
  // The old appearance line is dropped and the new one goes to the end, so one choice is left in
  // the file.
  EXPECT_EQ(slurp(file), "other=1\nappearance=light\n");
  EXPECT_EQ(read_appearance(file), Appearance::light);

  {
    std::ofstream out(file, std::ios::trunc);
    out << "appearance=purple\n";
  }
  // An unknown value reads as the system choice, just as a missing file does.
  EXPECT_EQ(read_appearance(file), Appearance::system);
  fs::remove_all(dir);
}

TEST(Appearance, MenuChoicesAndTheDesktopPreference) {
  EXPECT_EQ(appearance_of_menu_id("appearanceSystem"), Appearance::system);
  EXPECT_EQ(appearance_of_menu_id("appearanceLight"), Appearance::light);
  EXPECT_EQ(appearance_of_menu_id("appearanceDark"), Appearance::dark);
  EXPECT_EQ(appearance_of_menu_id("save"), std::nullopt);
  EXPECT_TRUE(prefers_dark(Appearance::system, true));
  EXPECT_FALSE(prefers_dark(Appearance::system, false));
  EXPECT_FALSE(prefers_dark(Appearance::light, true));
  EXPECT_TRUE(prefers_dark(Appearance::dark, false));
}

}  // namespace
}  // namespace tessel
