/*
 * Composes the save question from the number of documents, the quitting flag and, for a single
 * document, whether it already has a file.
 */
#include "lib/questions.h"

namespace tessel {

namespace {

std::string without_edited_mark(std::string title) {
  const std::string mark = "\u2022 ";
  // rfind from position 0 tests the start only, so a bullet later in the title stays. "• notes.md"
  // becomes "notes.md", and a bare mark leaves nothing, which becomes "Untitled".
  if (title.rfind(mark, 0) == 0) title.erase(0, mark.size());
  return title.empty() ? "Untitled" : title;
}

}  // namespace

SaveChangesQuestion save_changes_question(const std::vector<NamedDocument>& documents, bool quitting) {
  SaveChangesQuestion question;
  const char* when = quitting ? "quitting" : "closing";
  const std::string lost = "If you don’t save, your changes will be lost.";
  if (documents.size() == 1) {
    question.heading = "Save changes to “" + without_edited_mark(documents[0].title) + "” before " + when + "?";
    question.body = lost;
  } else {
    question.heading = "Save changes to " + std::to_string(documents.size()) + " documents before " + when + "?";
    std::string names;
    for (const auto& document : documents) names += "• " + without_edited_mark(document.title) + "\n";
    question.body = names + "\nIf you don’t save, the changes to all of them will be lost.";
  }
  question.discard = quitting ? "Quit _Without Saving" : "Close _Without Saving";
  question.cancel = "_Cancel";
  // Save As needs exactly one document without a file; two untitled ones get Save All.
  const bool save_as = documents.size() == 1 && !documents[0].has_file;
  question.save = save_as ? "_Save As…" : documents.size() > 1 ? "_Save All" : "_Save";
  return question;
}

}  // namespace tessel
