/*
 * Describes the menu as plain data and carries out choices of the application's own items. The
 * table combines own entries, standard roles and separators, with the labels and shortcuts of the
 * roles looked up in two switches. Shortcuts are kept in one neutral notation, which accelerator
 * translates for GTK. A chosen id is either handled here, for full screen, a new window and
 * quitting, or passed on as an event to the page of the target window.
 */
#include "lib/menu.h"

#include "lib/ascii.h"
#include "lib/closing.h"
#include "lib/protocol.h"
#include "lib/config.h"
#include "lib/windows.h"

namespace tessel {

namespace {

// The role is mere filler for an own entry, which is identified by its id.
MenuEntry own(std::string id, std::string label, std::string shortcut = "") {
  return {MenuEntry::Kind::own, std::move(id), std::move(label), std::move(shortcut), StandardRole::about};
}
MenuEntry standard(StandardRole role) {
  return {MenuEntry::Kind::standard, "", standard_label(role), standard_shortcut(role), role};
}
// Relies on the default member values of MenuEntry, whose kind starts as separator.
MenuEntry separator() { return {}; }

}  // namespace

// The ids are a contract: MenuHandler::choose compares some of them and sends the others unchanged
// to the page, so renaming one here means changing its receiver too.
std::vector<Submenu> application_menu() {
  using R = StandardRole;
  return {
      {config::kProductName,
       {standard(R::about), separator(), own("quit", "Quit Tessel", "CmdOrCtrl+Q")}},
      {"File",
       {own("new", "New", "CmdOrCtrl+N"), own("open", "Open\u2026", "CmdOrCtrl+O"), separator(),
        own("save", "Save", "CmdOrCtrl+S"), own("saveAs", "Save As\u2026", "CmdOrCtrl+Shift+S"), separator(),
        own("exportHtml", "Export as HTML\u2026"), own("exportPdf", "Export as PDF\u2026"),
        own("print", "Print\u2026", "CmdOrCtrl+P"), separator(), own("showInFolder", "Show in Folder"), separator(),
        standard(R::close_window)}},
      {"Edit",
       {standard(R::undo), standard(R::redo), separator(), standard(R::cut), standard(R::copy), standard(R::paste),
        standard(R::select_all), separator(), own("find", "Find\u2026", "CmdOrCtrl+F"),
        own("replace", "Find and Replace\u2026", "CmdOrCtrl+H"), own("findNext", "Find Next", "CmdOrCtrl+G"),
        own("findPrevious", "Find Previous", "CmdOrCtrl+Shift+G")}},
      {"Format",
       {own("bold", "Bold", "CmdOrCtrl+B"), own("italic", "Italic", "CmdOrCtrl+I"),
        own("underline", "Underline", "CmdOrCtrl+U"), own("strikethrough", "Strikethrough", "CmdOrCtrl+Shift+X"),
        separator(), own("h1", "Heading 1", "CmdOrCtrl+1"), own("h2", "Heading 2", "CmdOrCtrl+2"),
        own("h3", "Heading 3", "CmdOrCtrl+3"), separator(), own("bulletList", "Bullet List", "CmdOrCtrl+Shift+8"),
        own("orderedList", "Ordered List", "CmdOrCtrl+Shift+7"), own("taskList", "Task List", "CmdOrCtrl+Shift+9"),
        separator(), own("blockquote", "Blockquote", "CmdOrCtrl+Shift+B"),
        own("codeBlock", "Code Block", "CmdOrCtrl+Shift+C"), own("horizontalRule", "Horizontal Rule")}},
      {"View",
       {own("zoomIn", "Zoom In", "CmdOrCtrl+="), own("zoomOut", "Zoom Out", "CmdOrCtrl+-"),
        own("zoomReset", "Actual Size", "CmdOrCtrl+0"), separator(),
        own("toggleOutline", "Outline", "CmdOrCtrl+Shift+O"), own("toggleSource", "Source", "CmdOrCtrl+/"), separator(),
        own("appearanceSystem", "System Appearance"), own("appearanceLight", "Light Appearance"),
        own("appearanceDark", "Dark Appearance"), separator(), own("toggleFullscreen", "Toggle Full Screen", "F11")}},
      {"Window", {standard(R::minimize), separator(), standard(R::close_window)}},
  };
}

std::string standard_label(StandardRole role) {
  const std::string name = config::kProductName;
  switch (role) {
    case StandardRole::about: return "About " + name;
    case StandardRole::undo: return "Undo";
    case StandardRole::redo: return "Redo";
    case StandardRole::cut: return "Cut";
    case StandardRole::copy: return "Copy";
    case StandardRole::paste: return "Paste";
    case StandardRole::select_all: return "Select All";
    case StandardRole::minimize: return "Minimize";
    case StandardRole::close_window: return "Close Window";
  }
  // The switch names each role and has no default, so a compiler that checks enum switches can
  // point out a new role without a label.
  return "";
}

std::string standard_shortcut(StandardRole role) {
  switch (role) {
    case StandardRole::undo: return "CmdOrCtrl+Z";
    case StandardRole::redo: return "CmdOrCtrl+Shift+Z";
    case StandardRole::cut: return "CmdOrCtrl+X";
    case StandardRole::copy: return "CmdOrCtrl+C";
    case StandardRole::paste: return "CmdOrCtrl+V";
    case StandardRole::select_all: return "CmdOrCtrl+A";
    case StandardRole::minimize: return "CmdOrCtrl+M";
    case StandardRole::close_window: return "CmdOrCtrl+W";
    // Only `about` ends up here; its empty shortcut also gives an empty accelerator.
    default: return "";
  }
}

// Each round takes one part up to the next "+", and the part with no "+" after it is the key. For
// "CmdOrCtrl+Shift+S" the separators are at 9 and 15, which gives "<Control>", then "<Shift>",
// then "s".
std::string accelerator(const std::string& shortcut) {
  if (shortcut.empty()) return "";
  std::string result;
  std::size_t start = 0;
  for (;;) {
    // A "+" right after a separator is the key itself ("CmdOrCtrl++").
    std::size_t plus = shortcut.find('+', start);
    // In "CmdOrCtrl++" the second round starts at 10 and finds the "+" there. Searching again from
    // 11 finds nothing, so the part is "+" and becomes "plus". Without this step the part would be
    // empty and the key lost.
    if (plus == start) plus = shortcut.find('+', start + 1);
    const std::string part = shortcut.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      // GTK knows these punctuation keys by name, not by their character.
      if (part == "=") return result + "equal";
      if (part == "-") return result + "minus";
      if (part == "+") return result + "plus";
      if (part == "/") return result + "slash";
      if (part.size() > 1) return result + part;  // a named key: "F11"
      // The letter is lowered because Shift is expressed by its own modifier, not by the letter's
      // case.
      return result + ascii_lower(part);
    }
    if (part == "CmdOrCtrl" || part == "Ctrl") result += "<Control>";
    else if (part == "Cmd") result += "<Super>";
    else if (part == "Shift") result += "<Shift>";
    else if (part == "Alt") result += "<Alt>";
    start = plus + 1;
  }
}

std::optional<std::string> target_window(Shell& shell) {
  const auto labels = shell.window_labels();
  for (const auto& label : labels)
    if (shell.is_focused(label)) return label;
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

// A new window and quitting work with no window open; the other choices need a target and do
// nothing without one.
void MenuHandler::choose(const std::string& id) {
  if (id == "toggleFullscreen") {
    const auto target = target_window(shell_);
    if (!target) return;
    // If the shell cannot tell the current state, the window counts as not full screen, so the
    // choice switches it on.
    shell_.set_fullscreen(*target, !shell_.is_fullscreen(*target).value_or(false));
  } else if (id == "new") {
    open_window_later(shell_, state_, WindowInit::blank());
  } else if (id == "quit") {
    quit_asking(shell_, unsaved_);
  } else {
    const auto target = target_window(shell_);
    if (!target) return;
    // The payload is a JSON string built by hand, so bold is sent with its quotes around it.
    // Nothing is escaped, so an id must not contain quotes or backslashes; those in
    // application_menu are plain letters and digits.
    shell_.emit_to(*target, protocol::event::menu_command, "\"" + id + "\"");
  }
}

}  // namespace tessel
