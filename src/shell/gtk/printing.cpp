#include "shell/gtk/printing.h"

#include <iostream>

#include "lib/export_name.h"
#include "shell/gtk/dialogs.h"

namespace tessel {

namespace {

void watch(WebKitPrintOperation* operation) {
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     std::cerr << "Tessel: printing failed: " << error->message << '\n';
                   }),
                   nullptr);
  // The operation lives until it has finished.
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { g_object_unref(done); }),
                   nullptr);
}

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

}  // namespace

bool run_print_command(GtkShell& shell, const std::string& menu_id) {
  if (menu_id != "print" && menu_id != "exportPdf") return false;
  WebKitWebView* view = shell.focused_view();
  GtkWindow* window = shell.focused_window();
  if (!view || !window) return true;
  if (menu_id == "print") {
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    watch(operation);
    webkit_print_operation_run_dialog(operation, window);
    return true;
  }
  FileDialogOptions options;
  options.kind = FileDialogKind::save;
  options.title = "Export PDF";
  const char* title = gtk_window_get_title(window);
  options.default_path = export_name(title ? title : "", "pdf");
  options.filters = {{"PDF", {"pdf"}}};
  // The window may close while the dialog is open.
  g_object_ref(view);
  choose_path(window, options, [view](std::optional<std::string> path) {
    if (path) print_to_pdf(view, *path);
    g_object_unref(view);
  });
  return true;
}

}  // namespace tessel
