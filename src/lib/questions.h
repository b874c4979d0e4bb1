#pragma once
// The words of the questions asked before work could be lost: a heading that says what is
// about to happen, a body that says what each answer does, buttons named by their action.
#include <string>
#include <vector>

namespace tessel {

struct SaveChangesQuestion {
  std::string heading;
  std::string body;
  std::string discard;  // with a mnemonic, e.g. "_Quit Without Saving"
  std::string cancel;
  std::string save;
};

struct NamedDocument {
  std::string title;  // the window's title, "• notes.md" while edited
  bool has_file = false;
};

// Asked when closing a window (or quitting) with unsaved documents.
SaveChangesQuestion save_changes_question(const std::vector<NamedDocument>& documents, bool quitting);

}  // namespace tessel
