/*
 * Holds back a window close or a quit while documents are edited, and carries out the answer in a
 * callback given to the shell. Discard closes the window or exits, save sends the page its menu
 * command, and another choice changes nothing. The callbacks keep references to the shell and, for
 * quitting, the unsaved work, so both must outlive an open question.
 */
#include "lib/closing.h"
#include "lib/protocol.h"

namespace tessel {

namespace {

void ask_page_to_save_and_close(Shell& shell, const std::string& label) {
  // The payload is JSON text, so the command goes out as a quoted string.
  shell.emit_to(label, protocol::event::menu_command, std::string("\"") + kSaveAndClose + "\"");
}

}  // namespace

bool may_close_now(Shell& shell, UnsavedWork& unsaved, const std::string& label) {
  if (!unsaved.is_edited(label)) return true;
  shell.ask_save_changes({label}, false, [&shell, label](Shell::SaveChoice choice) {
    if (choice == Shell::SaveChoice::discard) shell.close_window(label);
    else if (choice == Shell::SaveChoice::save) ask_page_to_save_and_close(shell, label);
  });
  return false;
}

void quit_asking(Shell& shell, UnsavedWork& unsaved) {
  std::vector<std::string> edited;
  for (const auto& label : shell.window_labels())
    if (unsaved.is_edited(label)) edited.push_back(label);
  if (edited.empty()) {
    shell.exit(0);
    return;
  }
  shell.ask_save_changes(edited, true, [&shell, &unsaved](Shell::SaveChoice choice) {
    if (choice == Shell::SaveChoice::discard) {
      shell.exit(0);
      return;
    }
    if (choice != Shell::SaveChoice::save) return;
    unsaved.begin_quit();
    // Edits made while the question was open count as well.
    for (const auto& label : shell.window_labels()) {
      if (unsaved.is_edited(label))
        ask_page_to_save_and_close(shell, label);
      else
        shell.close_window(label);
    }
  });
}

}  // namespace tessel
