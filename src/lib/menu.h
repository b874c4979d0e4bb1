#pragma once
// The application menu as data, and what a choice of one of its own items does.
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/shell.h"
#include "lib/unsaved_work.h"

namespace tessel {

// Items that the system supplies elsewhere; here the shell carries them out itself.
enum class StandardRole { about, undo, redo, cut, copy, paste, select_all, minimize, close_window };

struct MenuEntry {
  enum class Kind { own, standard, separator };
  Kind kind = Kind::separator;
  std::string id;        // own items: the menu command identifier
  std::string label;
  std::string shortcut;  // "CmdOrCtrl+Shift+S"; empty for none
  StandardRole role = StandardRole::about;
};

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

std::vector<Submenu> application_menu();

// The standard item's label and shortcut on this platform.
std::string standard_label(StandardRole role);
std::string standard_shortcut(StandardRole role);

// "CmdOrCtrl+Shift+S" as a GTK accelerator ("<Control><Shift>s"); "CmdOrCtrl+=" becomes
// "<Control>equal" and a named key stays as it is ("F11").
std::string accelerator(const std::string& shortcut);

// The focused window, else the first window, else none.
std::optional<std::string> target_window(Shell& shell);

class MenuHandler {
 public:
  MenuHandler(Shell& shell, AppState& state, UnsavedWork& unsaved) : shell_(shell), state_(state), unsaved_(unsaved) {}
  void choose(const std::string& id);

 private:
  Shell& shell_;
  AppState& state_;
  UnsavedWork& unsaved_;
};

}  // namespace tessel
