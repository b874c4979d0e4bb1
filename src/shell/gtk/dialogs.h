#pragma once
// Native dialogs: asking before unsaved work is lost, choosing files and folders, messages.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

// "Save changes to “notes.md” before closing?" with Close Without Saving, Cancel and Save (or
// Save As… for a document that has no file yet); with several documents it lists their names.
struct UnsavedDocument {
  std::string name;
  bool has_file = false;
};
enum class SaveAnswer { cancel, discard, save };
void ask_save_changes_dialog(GtkWindow* parent, const std::vector<UnsavedDocument>& documents, bool quitting,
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

// A message with OK, or a question with Cancel and OK; `answered(true)` for OK.
void show_message(GtkWindow* parent, const std::string& title, const std::string& message, bool question,
                  std::function<void(bool)> answered);

}  // namespace tessel
