#pragma once
// The shell on GTK 4 and WebKitGTK 6.0: document windows with a web view each, the page's
// command channel, host→page events and the facilities a page may use (title, drag,
// dialogs, URL opener).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/command_router.h"
#include "lib/dialog_folders.h"
#include "lib/permissions.h"
#include "lib/recovery.h"
#include "lib/shell.h"
#include "lib/unsaved_work.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/file_watch.h"
#include "shell/gtk/logout_inhibit.h"
#include "shell/gtk/picture_scheme.h"
#include "shell/page_proof.h"

namespace tessel {

class GtkShell : public Shell {
 public:
  // `proofs` are those of the page server the windows load from.
  GtkShell(GtkApplication* app, CommandRouter& router, UnsavedWork& unsaved, Capability page_origin,
           PageProofs& proofs);
  ~GtkShell() override;

  Status create_window(const WindowSettings& settings) override;
  bool post_main(std::function<void()> task) override;
  std::vector<std::string> window_labels() override;
  bool is_focused(const std::string& label) override;
  bool is_visible(const std::string& label) override;
  void present(const std::string& label) override;
  std::optional<bool> is_fullscreen(const std::string& label) override;
  void set_fullscreen(const std::string& label, bool fullscreen) override;
  Status emit_to(const std::string& label, const std::string& event, const std::string& payload_json) override;
  void set_zoom(const std::string& label, double factor) override;
  void set_document_edited(const std::string& label, bool edited) override;
  // Counts the edited windows again (a window whose draft went is no longer one).
  void refresh_logout_inhibitor() { inhibitor_.update(unsaved_.edited_count(window_labels()), nullptr); }
  void set_represented_file(const std::string& label, const std::string& path) override;
  void file_saved(const std::string& path) override;
  void ask_save_changes(const std::vector<std::string>& labels, bool quitting,
                        std::function<void(SaveChoice)> decided) override;
  void close_window(const std::string& label) override;
  void exit(int code) override;

  // For the menu's standard items.
  GtkWindow* focused_window();
  WebKitWebView* focused_view();
  // The focused window's file, empty when it has none.
  std::string focused_represented_file();
  // Where a file dialog of the focused window starts.
  std::string dialog_start_folder();
  void run_in_page(WebKitWebView* view, const std::string& script);

  // Starts the first window's page (and so the web process) before the window exists: the
  // first window whose page is `url` takes it, built meanwhile.
  void prepare_first_view(const std::string& url);

  // Registers the shell facilities (title, drag, dialogs, URL opener, events) on the router.
  void add_facilities(CommandRouter& router);

  // Set by the host. A window's page was lost (its web process ended or hung).
  std::function<void(const std::string& label, PageLoss loss)> page_lost;
  // A window went away; `work_kept` when it still held changes that nobody discarded.
  std::function<void(const std::string& label, bool work_kept)> window_gone;
  // Files to open through the usual path (their URIs): dropped, or chosen from Open Recent.
  std::function<void(const std::vector<std::string>& uris)> open_files;
  // Loads the window's page afresh: the one load its guard lets through.
  void reload_page(const std::string& label);
  std::string represented_file(const std::string& label);
  // Where the page of `view` may take pictures from: its document's folder and the folders
  // of the files opened or saved in this run.
  PictureScope picture_scope(WebKitWebView* view);
  // The status asked for by exit(), for the process to end with.
  int exit_code() const { return exit_code_; }
  bool exiting() const { return exiting_; }

 private:
  struct Window {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string title;
    bool edited = false;
    bool discard_confirmed = false;
    std::string represented_file;
    std::set<std::string> listening;
    std::string prepared_url;  // set when the page started before its window did
    std::vector<std::pair<JSCValue*, WebKitScriptMessageReply*>> waiting;  // calls before the window
    bool lost_before_shown = false;  // the prepared page's web process ended or hung
  };
  Status build_view(Window& window);
  void answer_waiting_calls(Window& window);
  void drop_waiting_calls(Window& window);
  Window* find(const std::string& label);
  void update_title(Window& window);
  void insert_dropped_pictures(const std::string& label, const std::vector<DroppedPicture>& pictures, double x, double y);
  void on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  bool on_close_request(Window& window);
  void forget(GtkWindow* gtk_window);

  static gboolean on_message_signal(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  static gboolean on_close_signal(GtkWindow*, gpointer);
  static void on_destroy_signal(GtkWidget*, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);

  GtkApplication* app_;
  CommandRouter& router_;
  UnsavedWork& unsaved_;
  Capability page_origin_;
  PageProofs& proofs_;
  std::vector<std::unique_ptr<Window>> windows_;  // in creation order
  std::unique_ptr<Window> prepared_;              // a page started before its window
  LogoutInhibitor inhibitor_;
  DialogFolders dialog_folders_;
  FileWatch file_watch_;
  std::set<std::string> opened_folders_;
  int exit_code_ = 0;
  bool exiting_ = false;
};

// Opens http, https, mailto and tel addresses in the default handler; refuses the rest.
bool open_external_url(const std::string& url);
bool external_scheme_allowed(const std::string& url);

}  // namespace tessel
