/*
 * Builds native dialogs that do not block: each public function shows its dialog and returns, and
 * the answer arrives later through the caller's callback. That callback is moved into a
 * heap-allocated Pending, which travels as the signal's data. The response handler takes it back,
 * closes the dialog and then calls it with the translated answer. The file chooser is not a
 * widget, so it is released as an object instead of being destroyed as a window.
 */
#include "shell/gtk/dialogs.h"

#include <filesystem>

#include "lib/questions.h"

namespace tessel {

namespace {

// Carries a std::function through a signal's untyped data pointer. The response handler takes
// ownership and frees it after the call, so one Pending serves one answer.
template <class Callback>
struct Pending {
  Callback callback;
};

// Escape and the window's close button arrive as responses of their own and fall through to
// cancel, so only an explicit button discards or saves.
void on_save_changes_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Pending<std::function<void(SaveAnswer)>>> pending(
      static_cast<Pending<std::function<void(SaveAnswer)>>*>(data));
  // The callback lives in `pending`, not in the dialog, so it can still be called afterwards, with
  // the dialog already gone.
  gtk_window_destroy(GTK_WINDOW(dialog));
  pending->callback(response == GTK_RESPONSE_REJECT   ? SaveAnswer::discard
                    : response == GTK_RESPONSE_ACCEPT ? SaveAnswer::save
                                                      : SaveAnswer::cancel);
}

}  // namespace

void ask_save_changes_dialog(GtkWindow* parent, const std::vector<NamedDocument>& documents, bool quitting,
                             std::function<void(SaveAnswer)> decided) {
  const SaveChangesQuestion words = save_changes_question(documents, quitting);
  // The text goes through "%s" because a document's name may hold a percent sign, which would be
  // read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             words.heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", words.body.c_str());
  // GTK's reject response stands for discarding here and accept for saving;
  // on_save_changes_response depends on this pairing.
  GtkWidget* discard = gtk_dialog_add_button(GTK_DIALOG(dialog), words.discard.c_str(), GTK_RESPONSE_REJECT);
  gtk_widget_add_css_class(discard, "destructive-action");
  gtk_dialog_add_button(GTK_DIALOG(dialog), words.cancel.c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* save = gtk_dialog_add_button(GTK_DIALOG(dialog), words.save.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_widget_add_css_class(save, "suggested-action");
  // Keeping the work is the safe answer to a stray Enter.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(dialog), "Tessel");
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_changes_response),
                   new Pending<std::function<void(SaveAnswer)>>{std::move(decided)});
  gtk_window_present(GTK_WINDOW(dialog));
}

namespace {

void on_file_response(GtkNativeDialog* dialog, int response, gpointer data) {
  using Callback = std::function<void(std::optional<std::string>)>;
  std::unique_ptr<Pending<Callback>> pending(static_cast<Pending<Callback>*>(data));
  // Stays empty on cancel, and also when the accepted place has no local path, as with some
  // network locations.
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    if (file) {
      char* local = g_file_get_path(file);
      if (local) path = local;
      g_free(local);
      g_object_unref(file);
    }
  }
  // Drops the reference choose_path got on creation, which has kept the chooser alive until now.
  // The file must be read from it before this.
  g_object_unref(dialog);
  pending->callback(path);
}

}  // namespace

// The chooser outlives this call: its creation reference is held until on_file_response releases
// it.
void choose_path(GtkWindow* parent, const FileDialogOptions& options,
                 std::function<void(std::optional<std::string>)> chosen) {
  const GtkFileChooserAction action = options.kind == FileDialogKind::save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options.kind == FileDialogKind::folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = options.kind == FileDialogKind::save     ? "_Save"
                       : options.kind == FileDialogKind::folder ? "_Select"
                                                                : "_Open";
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), parent, action, accept,
                                  "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    // The suffix is given without its dot: "md" matches notes.md.
    for (const auto& extension : filter.extensions) gtk_file_filter_add_suffix(gtk_filter, extension.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
    // The chooser holds its own reference to the filter.
    g_object_unref(gtk_filter);
  }
  // For saving, "/tmp/work/notes.md" proposes notes.md in /tmp/work. A bare "notes.md" or a
  // relative "work/notes.md" proposes the name alone and keeps start_folder.
  std::filesystem::path folder = options.start_folder;
  if (options.kind == FileDialogKind::save && !options.default_path.empty()) {
    const std::filesystem::path proposed = options.default_path;
    gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
    if (proposed.has_parent_path() && proposed.is_absolute()) folder = proposed.parent_path();
  }
  // A folder that is missing, or is really a file, is passed over, and GTK decides where the
  // chooser opens.
  if (!folder.empty() && std::filesystem::is_directory(folder)) {
    GFile* start = g_file_new_for_path(folder.c_str());
    gtk_file_chooser_set_current_folder(chooser, start, nullptr);
    g_object_unref(start);
  }
  using Callback = std::function<void(std::optional<std::string>)>;
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new Pending<Callback>{std::move(chosen)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

// Only the accept button gives true; Cancel, Escape and closing the window all give false, for a
// plain message too.
void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Pending<std::function<void(bool)>>> pending(static_cast<Pending<std::function<void(bool)>>*>(data));
  gtk_window_destroy(GTK_WINDOW(dialog));
  pending->callback(response == GTK_RESPONSE_OK);
}

}  // namespace

void show_message(GtkWindow* parent, const MessageWords& words, bool question, std::function<void(bool)> answered) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL,
                                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE,
                                             "%s", words.heading.c_str());
  if (!words.body.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", words.body.c_str());
  // A plain message has a single button.
  if (question) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  // The underscore marks the letter that works as the button's keyboard shortcut.
  const std::string accept = words.accept.empty() ? "_OK" : words.accept;
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), accept.c_str(), GTK_RESPONSE_OK);
  // `destructive` counts only for a question, since a plain message has no Cancel button to make
  // the default.
  if (question && words.destructive) {
    gtk_widget_add_css_class(ok, "destructive-action");
    // A stray Enter must not throw anything away.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  } else {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), words.title.empty() ? "Tessel" : words.title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response),
                   new Pending<std::function<void(bool)>>{std::move(answered)});
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tessel
