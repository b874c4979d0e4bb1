#pragma once
// The names the page and the host share. The page keeps the same lists in
// ui/session/protocol.ts, and a test there reads this file to compare them: change both.
#include <array>
#include <string_view>

namespace tessel {

// Everything a page may call: the host's commands, then the shell's facilities (dotted names).
inline constexpr std::array<std::string_view, 24> kPageCommands = {
    "read_file", "write_file", "rename_file", "open_new_window", "take_window_init", "close_window",
    "set_zoom", "set_represented_file", "set_document_edited", "save_draft", "edit_draft", "clear_draft", "save_picture",
    "window.set_title", "window.start_drag", "dialog.open", "dialog.save", "dialog.folder",
    "dialog.message", "dialog.confirm", "opener.open_url", "opener.open_path", "event.listen", "event.unlisten",
};

// Menu choices handed to the focused window's page as "menu-command" events; "saveAndClose"
// comes from the close question rather than the menu.
inline constexpr std::array<std::string_view, 26> kPageMenuCommands = {
    "open", "save", "saveAs", "saveAndClose", "exportHtml", "find", "replace", "findNext", "findPrevious",
    "bold", "italic", "underline", "strikethrough", "h1", "h2", "h3", "bulletList", "orderedList", "taskList",
    "blockquote", "codeBlock", "horizontalRule", "zoomIn", "zoomOut", "zoomReset", "toggleOutline",
};

// Menu choices the native side carries out itself.
inline constexpr std::array<std::string_view, 9> kNativeMenuCommands = {
    "new", "quit", "toggleFullscreen", "print", "exportPdf", "showInFolder",
    "appearanceSystem", "appearanceLight", "appearanceDark",
};

}  // namespace tessel
