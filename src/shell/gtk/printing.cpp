/*
 * Both commands first set the page's title by script and continue only in that script's callback.
 * Print then opens the print dialog, while export asks for a path and prints to it without a
 * dialog. The view and window are referenced before the first asynchronous step, and the last
 * callback that uses each one drops its reference. Each print operation goes to `watch` before it
 * starts, so its end can't be missed.
 */
#include "shell/gtk/printing.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "lib/export_name.h"
#include "shell/gtk/dialogs.h"

namespace tessel {

namespace {

// Takes over the caller's reference to the operation. A failure is only logged here; the release
// is left to "finished".
void watch(WebKitPrintOperation* operation) {
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     std::cerr << "Tessel: printing failed: " << error->message << '\n';
                   }),
                   nullptr);
  // The operation lives until it has finished.
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { g_object_unref(done); }),
                   nullptr);
}

// Runs the operation without a dialog, so the settings must name everything a user would have
// picked: the file printer, the format and the destination.
void print_to_pdf(WebKitWebView* view, const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  watch(operation);
  webkit_print_operation_print(operation);
}

// Printing names the job and the PDF after the page's title; the page's own is the program's
// name, so the document's goes there first. Runs `then` once the page has it.
void title_page(WebKitWebView* view, const std::string& title, std::function<void()> then) {
  // Dumping the title as JSON gives a quoted, escaped script literal, so a title of a "b" becomes
  // "a \"b\"" and can't end the string early.
  const std::string script = "document.title = " + nlohmann::json(title).dump() + ";";
  // The C callback carries one plain pointer, so the function moves to the heap; the callback's
  // unique_ptr frees it after the call.
  auto* pending = new std::function<void()>(std::move(then));
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        // A failed script doesn't stop the command: `then` still runs, printing under whatever
        // title the page has. It must run, because it also drops the references taken on the view
        // and window.
        if (error) {
          std::cerr << "Tessel: could not title the page for printing: " << error->message << '\n';
          g_error_free(error);
        }
        (*then)();
      },
      pending);
}

}  // namespace

bool run_print_command(GtkShell& shell, const std::string& menu_id) {
  if (menu_id != "print" && menu_id != "exportPdf") return false;
  WebKitWebView* view = shell.focused_view();
  GtkWindow* window = shell.focused_window();
  // The identifier was ours even though there is nothing to print, so the answer is still true.
  if (!view || !window) return true;
  const char* window_title = gtk_window_get_title(window);
  const std::string document = shell.focused_represented_file();
  // A saved document goes by its file name, so /home/a/notes.md hands notes.md to
  // `exported_title`; an unsaved one goes by the window's title, or an empty string if that is
  // null.
  const std::string title = exported_title(
      document.empty() ? (window_title ? window_title : "") : std::filesystem::path(document).filename().string());
  // The window may close meanwhile.
  g_object_ref(view);
  g_object_ref(window);
  if (menu_id == "print") {
    title_page(view, title, [view, window, document, title] {
      WebKitPrintOperation* operation = webkit_print_operation_new(view);
      // Print to File proposes the document's folder and name, as Export as PDF does.
      if (!document.empty()) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        // GTK's file printer joins this folder to the name as a path, not an address.
        const std::string folder = std::filesystem::path(document).parent_path().string();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, title.c_str());
        webkit_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
      }
      watch(operation);
      // The dialog runs modally inside this call, so both references can go once it returns.
      webkit_print_operation_run_dialog(operation, window);
      g_object_unref(view);
      g_object_unref(window);
    });
    return true;
  }
  FileDialogOptions options;
  options.kind = FileDialogKind::save;
  options.title = "Export PDF";
  options.default_path = export_path(document, window_title ? window_title : "", "pdf");
  if (document.empty()) options.start_folder = shell.dialog_start_folder();
  options.filters = {{"PDF", {"pdf"}}};
  title_page(view, title, [view, window, options] {
    // Without a chosen path nothing is printed, but the view's reference is dropped all the same.
    choose_path(window, options, [view](std::optional<std::string> path) {
      if (path) print_to_pdf(view, *path);
      g_object_unref(view);
    });
    // The window was needed only to open the chooser; the view's reference passes on to the
    // chooser's callback.
    g_object_unref(window);
  });
  return true;
}

}  // namespace tessel
