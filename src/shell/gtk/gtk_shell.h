#pragma once
// The shell on GTK 4 and WebKitGTK 6.0: document windows with a web view each, host→page
// events and the facilities a page may use (title, drag, dialogs, URL opener). Includers see
// no GTK or WebKit header: the windows' parts live in the shell's own files.
#include <functional>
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

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tessel {

class FileWatch;
class LogoutInhibitor;
class PageProofs;
class WindowRegistry;
struct DocumentWindow;
struct DroppedPicture;
struct PictureScope;

class GtkShell : public Shell {
 public:
  // `proofs` are those of the page server the windows load from.
  GtkShell(GtkApplication* app, UnsavedWork& unsaved, Capability page_origin, PageProofs& proofs);
  // Disconnects and destroys the windows it still has: nothing GTK or WebKit holds points here.
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // The pages' calls go to `router` from now on. The router must go before the shell does.
  void route_calls_to(const CommandRouter& router) { router_ = &router; }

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
  void refresh_logout_inhibitor();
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
  // Keys handed to the window's page after the first `taken` of them (before it reloads).
  UntakenKeys untaken_keys(const std::string& label, std::uint64_t taken, const std::vector<KeysAim>& aims);
  std::string represented_file(const std::string& label);
  // Where the page of `view` may take pictures from: its document's folder and the folders
  // of the files opened or saved in this run.
  PictureScope picture_scope(WebKitWebView* view);
  // The status asked for by exit(), for the process to end with.
  int exit_code() const { return exit_code_; }
  bool exiting() const { return exiting_; }

 private:
  friend struct ShellSignals;

  // `callback` with the shell checked first: it does nothing once the shell is gone. For what
  // GTK and WebKit objects keep, which may outlive the shell.
  template <class Callback>
  auto while_alive(Callback callback) {
    return [alive = std::weak_ptr<void>(alive_), callback = std::move(callback)](auto&&... args) {
      if (!alive.expired()) callback(std::forward<decltype(args)>(args)...);
    };
  }

  Status build_view(DocumentWindow& window);
  void update_title(DocumentWindow& window);
  void insert_dropped_pictures(const std::string& label, const std::vector<DroppedPicture>& pictures, double x, double y);
  bool on_close_request(DocumentWindow& window);
  void forget(GtkWindow* gtk_window);

  GtkApplication* app_;
  const CommandRouter* router_ = nullptr;
  UnsavedWork& unsaved_;
  Capability page_origin_;
  PageProofs& proofs_;
  std::unique_ptr<WindowRegistry> windows_;
  std::unique_ptr<LogoutInhibitor> inhibitor_;
  DialogFolders dialog_folders_;
  std::unique_ptr<FileWatch> file_watch_;
  std::set<std::string> opened_folders_;
  int exit_code_ = 0;
  bool exiting_ = false;
  // Expires with the shell: callbacks and queued tasks that may run later hold it weakly.
  std::shared_ptr<void> alive_ = std::make_shared<char>();
};

}  // namespace tessel
