/*
 * Converts the appearance choice to and from text, locates the settings file from the environment,
 * and reads or rewrites the choice there. parse_appearance accepts exactly the words
 * appearance_name produces, so a stored choice reads back the same.
 */
#include "lib/appearance.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "lib/config.h"

namespace tessel {

namespace fs = std::filesystem;

namespace {
// The equals sign is part of the prefix, so a longer key such as "appearance2=" does not match.
constexpr const char* kKey = "appearance=";
constexpr const char* kFileName = "settings.ini";
}  // namespace

std::optional<Appearance> parse_appearance(const std::string& text) {
  if (text == "system") return Appearance::system;
  if (text == "light") return Appearance::light;
  if (text == "dark") return Appearance::dark;
  return std::nullopt;
}

std::string appearance_name(Appearance appearance) {
  switch (appearance) {
    case Appearance::system: return "system";
    case Appearance::light: return "light";
    case Appearance::dark: return "dark";
  }
  return "system";
}

std::optional<Appearance> appearance_of_menu_id(const std::string& id) {
  if (id == "appearanceSystem") return Appearance::system;
  if (id == "appearanceLight") return Appearance::light;
  if (id == "appearanceDark") return Appearance::dark;
  return std::nullopt;
}

std::optional<fs::path> settings_file(const EnvLookup& env) {
  // As with the data folder, an empty or relative XDG_CONFIG_HOME is ignored.
  if (const auto config_home = env("XDG_CONFIG_HOME"); config_home && fs::path(*config_home).is_absolute())
    return fs::path(*config_home) / config::kIdentifier / kFileName;
  const auto home = env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / ".config" / config::kIdentifier / kFileName;
}

// The last valid line wins: "appearance=dark" followed by "appearance=blue" gives dark, because an
// unknown word leaves the earlier result standing. A missing file yields no lines, hence system.
Appearance read_appearance(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  Appearance found = Appearance::system;
  while (std::getline(in, line)) {
    if (line.rfind(kKey, 0) != 0) continue;
    if (const auto parsed = parse_appearance(line.substr(std::char_traits<char>::length(kKey)))) found = *parsed;
  }
  return found;
}

// Drops every old appearance line and appends a single new one, so the choice moves to the end of
// the file.
bool write_appearance(const fs::path& file, Appearance appearance) {
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(kKey, 0) != 0) lines.push_back(line);
  }
  lines.push_back(kKey + appearance_name(appearance));
  std::error_code ignored;
  // An error here needs no check: without the folder, opening the temporary file fails and the
  // function returns false.
  fs::create_directories(file.parent_path(), ignored);
  // Written beside and renamed over, so a crash never leaves half a file.
  const fs::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const auto& line : lines) out << line << '\n';
    // Closing flushes the buffer, so a full disk may only show up now; testing the stream before
    // this could miss it. On failure the old settings are still in place.
    out.close();
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  return !error;
}

bool prefers_dark(Appearance appearance, bool desktop_prefers_dark) {
  switch (appearance) {
    case Appearance::light: return false;
    case Appearance::dark: return true;
    case Appearance::system: return desktop_prefers_dark;
  }
  return desktop_prefers_dark;
}

}  // namespace tessel
