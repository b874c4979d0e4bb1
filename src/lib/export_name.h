#pragma once
// The name proposed for a document exported to another format, and the title it carries.
#include <string>

namespace tessel {

// The document's name without its Markdown extension: "notes.md" → "notes"; "• notes.md" (an
// edited window's title) → "notes"; "v1.2 plan" → "v1.2 plan"; "" → "Untitled".
std::string exported_title(const std::string& window_title);

// "notes.md" → "notes.pdf"; "Untitled" → "Untitled.pdf". `extension` without the dot.
std::string export_name(const std::string& window_title, const std::string& extension);

// Where an export is first proposed: beside the document's file, with its name, when it has
// one ("/docs/notes.md" → "/docs/notes.pdf"); otherwise the name alone, from the window's title.
std::string export_path(const std::string& document_path, const std::string& window_title,
                        const std::string& extension);

}  // namespace tessel
