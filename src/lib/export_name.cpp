/*
 * Builds an export's name in layers: export_path hands the document's file name, or without an
 * absolute path the window title, to export_name, which adds the extension to what exported_title
 * leaves.
 */
#include "lib/export_name.h"

#include <array>
#include <filesystem>

#include "lib/ascii.h"

namespace tessel {

std::string exported_title(const std::string& window_title) {
  std::string name = window_title;
  const std::string edited_mark = "\u2022 ";
  if (name.rfind(edited_mark, 0) == 0) name.erase(0, edited_mark.size());
  static const std::array<std::string, 5> kMarkdown = {".md", ".markdown", ".mdown", ".mkd", ".txt"};
  const std::string lower = ascii_lower(name);
  for (const auto& suffix : kMarkdown) {
    // Strictly longer, so a name that is just ".md" stays whole instead of becoming empty.
    if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.erase(name.size() - suffix.size());
      // One suffix at most goes: "a.md.txt" becomes "a.md".
      break;
    }
  }
  // Reached empty by a title holding only the edited mark, too.
  return name.empty() ? "Untitled" : name;
}

std::string export_name(const std::string& window_title, const std::string& extension) {
  return exported_title(window_title) + "." + extension;
}

std::string export_path(const std::string& document_path, const std::string& window_title,
                        const std::string& extension) {
  const std::filesystem::path document(document_path);
  if (document_path.empty() || !document.is_absolute() || !document.has_filename())
    return export_name(window_title, extension);
  return (document.parent_path() / export_name(document.filename().string(), extension)).string();
}

}  // namespace tessel
