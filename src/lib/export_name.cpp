#include "lib/export_name.h"

#include <array>

#include "lib/ascii.h"

namespace tessel {

std::string export_name(const std::string& window_title, const std::string& extension) {
  std::string name = window_title;
  const std::string edited_mark = "\u2022 ";
  if (name.rfind(edited_mark, 0) == 0) name.erase(0, edited_mark.size());
  static const std::array<std::string, 5> kMarkdown = {".md", ".markdown", ".mdown", ".mkd", ".txt"};
  const std::string lower = ascii_lower(name);
  for (const auto& suffix : kMarkdown) {
    if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.erase(name.size() - suffix.size());
      break;
    }
  }
  if (name.empty()) name = "Untitled";
  return name + "." + extension;
}

}  // namespace tessel
