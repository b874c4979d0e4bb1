#pragma once
// Native dialogs: asking before unsaved work is lost, choosing files and folders, messages.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/questions.h"

namespace tessel {

// "Save changes to “notes.md” before closing?" with Close (or Quit) Without Saving, Cancel and
// Save (Save As… for a document that has no file yet); with several documents it lists them.
enum class SaveAnswer { cancel, discard, save };
void ask_save_changes_dialog(GtkWindow* parent, const std::vector<NamedDocument>& documents, bool quitting,
                             std::function<void(SaveAnswer)> decided);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

enum class FileDialogKind { open, save, folder };

struct FileDialogOptions {
  FileDialogKind kind = FileDialogKind::open;
  std::string title;
  std::string default_path;  // save: proposed name, or a folder and name
  std::string start_folder;
  std::vector<FileFilter> filters;
};

// The chosen path, or none when the dialog was cancelled.
void choose_path(GtkWindow* parent, const FileDialogOptions& options,
                 std::function<void(std::optional<std::string>)> chosen);

struct MessageWords {
  std::string title;    // the window's; "Tessel" when empty
  std::string heading;  // what happened, or the question
  std::string body;     // what the answers do; may be empty
  std::string accept;   // the button that goes ahead, named by its action; "OK" when empty
  bool destructive = false;  // going ahead replaces or drops something: Cancel is the default
};

// A message with its accept button, or a question with Cancel and its accept button;
// `answered(true)` for accept.
void show_message(GtkWindow* parent, const MessageWords& words, bool question, std::function<void(bool)> answered);

}  // namespace tessel
