#pragma once
// The name proposed for a document exported to another format.
#include <string>

namespace tessel {

// "notes.md" → "notes.pdf"; "• notes.md" (an edited window's title) → "notes.pdf";
// "Untitled" → "Untitled.pdf"; "v1.2 plan" → "v1.2 plan.pdf". `extension` without the dot.
std::string export_name(const std::string& window_title, const std::string& extension);

}  // namespace tessel
