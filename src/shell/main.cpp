// Tessel's entry point: one GApplication per user session. A launch while Tessel runs hands
// its files (or a plain activation) to the running process and ends.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <iostream>
#include <memory>

#include "lib/app_state.h"
#include "lib/command_router.h"
#include "lib/config.h"
#include "lib/draft_commands.h"
#include "lib/drafts.h"
#include "lib/host_commands.h"
#include "lib/launch_events.h"
#include "lib/menu.h"
#include "lib/permissions.h"
#include "lib/port_choice.h"
#include "lib/recovery.h"
#include "lib/unsaved_work.h"
#include "lib/windows.h"
#include "shell/asset_store.h"
#include "shell/gtk/app_menu.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/direct_page_server.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/picture_scheme.h"
#include "shell/gtk/session_end.h"
#include "shell/gtk/spelling.h"
#include "shell/gtk/startup_trace.h"
#include "shell/page_server.h"

namespace {

using namespace tessel;

struct Host {
  Host(GtkApplication* app, std::uint16_t port, PageProofs& proofs)
      : state(port),
        shell(app, unsaved, localhost_capability(port), proofs),
        router(localhost_capability(port)),
        menu(shell, state, unsaved),
        launch(shell, state, app_support_dir(process_environment())) {
    shell.route_calls_to(router);
    add_host_commands(router, shell, state, unsaved);
    add_draft_commands(router, drafts, [this](const std::string&) { shell.refresh_logout_inhibitor(); }, &keys_taken);
    unsaved.holds_draft = [this](const std::string& label) { return drafts.holds(label); };
    tell_windows_of_failed_drafts(drafts, shell);
    shell.add_facilities(router);
    shell.open_files = [this](const std::vector<std::string>& uris) { launch.files_opened(uris); };
    register_picture_scheme([this](WebKitWebView* view) { return shell.picture_scope(view); });
    shell.page_lost = [this](const std::string& label, PageLoss loss) { recover(label, loss); };
    shell.window_gone = [this](const std::string& label, bool work_kept) {
      if (!work_kept) drafts.discard(label);
      // Drafts beyond the first few left behind come one by one as windows close.
      if (launched && !unsaved.quitting() && !shell.exiting()) offer_left_behind_drafts(shell, state, drafts, 1);
    };
    quit_on_signals(shell, unsaved, drafts, [this] { keep_drafts = true; });
  }
  // The drafts' thread outlives the shell: it must stop telling it first.
  ~Host() { drafts.on_failure(nullptr); }

  // The page is reloaded with what the window held: its draft, else its file.
  void recover(const std::string& label, PageLoss loss) {
    if (!recoveries.spend(label)) {
      std::cerr << "Tessel: the page of " << label << " keeps failing; its draft stays for the next launch\n";
      return;
    }
    WindowInit init = lost_page_init(state, label, drafts.latest(label), shell.represented_file(label), loss);
    // Keys the lost page was handed but its draft does not hold go to the new page, to type
    // again where the caret was in that draft or to name.
    const TakenKeys taken = keys_taken.of(label);
    const std::vector<KeysAim> aims = keys_taken.aims_of(label);
    keys_taken.forget(label);
    if (init.kind == WindowInit::Kind::recovered) {
      init.untaken = shell.untaken_keys(label, taken.keys, aims);
      if (init.markdown) init.taken = taken;
    }
    state.store_init(label, std::move(init));
    shell.reload_page(label);
  }

  // Before the first ordinary window: the drafts an earlier run left behind, each in a window.
  void offer_drafts_once() {
    if (launched) return;
    offer_left_behind_drafts(shell, state, drafts);
  }

  AppState state;
  UnsavedWork unsaved;
  WindowDrafts drafts{DraftsJournal(drafts_dir(process_environment()))};
  RecoveryBudget recoveries;
  KeysTaken keys_taken;
  bool keep_drafts = false;  // quitting on a signal: unsaved work stays as drafts
  GtkShell shell;
  // After the shell, so it goes first: its handlers hold the file jobs' guard, which must let go
  // of the shell before the shell goes (a save that ends during shutdown then tells nobody).
  CommandRouter router;
  MenuHandler menu;
  LaunchEvents launch;
  bool launched = false;
};

// What only the primary instance builds: the port, the page server and the host.
struct Process {
  std::unique_ptr<PageServer> server;
  std::unique_ptr<Host> host;
  int status = 0;
};

void on_startup(GApplication* app, gpointer data) {
  trace_startup("GApplication startup");
  auto* process = static_cast<Process*>(data);
  auto assets = AssetStore::embedded();
  if (!assets) {
    std::cerr << "error while building the Tessel application: " << assets.error() << '\n';
    process->status = 1;
    g_application_quit(app);
    return;
  }
  process->server = std::make_unique<PageServer>(std::move(assets.value()), port_candidates(system_random));
  if (!process->server->start()) {
    // Without a port of its own on every loopback address, a window could be answered by
    // someone else's server: no window opens at all.
    const std::string reason = "the page server " + process->server->failure();
    std::cerr << "Tessel cannot start: " << reason << '\n';
    process->server.reset();
    process->status = 1;
    // Started from the desktop, nobody reads stderr: say it in a window, then end.
    g_application_hold(app);
    MessageWords words;
    words.heading = "Tessel Could Not Start";
    words.body = "It found no private address on this computer that it could hold for its windows (" + reason +
                 "). Another program may be holding them; try again in a moment.";
    words.accept = "_Close";
    show_message(nullptr, words, false, [app](bool) {
      g_application_release(app);
      g_application_quit(app);
    });
    return;
  }
  trace_startup("page server started");
  const std::uint16_t port = process->server->port();
  process->host = std::make_unique<Host>(GTK_APPLICATION(app), port, process->server->proofs());
  // Every launch of the primary instance shows a window: its web process starts now and
  // comes up while the menu and the window are built.
  reach_page_server_directly(webkit_network_session_get_default(), process_environment());
  process->host->shell.prepare_first_view(loopback_origin(port));
  // No hold: as on any Linux desktop, the process ends when its last window closes.
  install_app_menu(GTK_APPLICATION(app), process->host->shell, process->host->menu);
  gtk_window_set_default_icon_name(config::kIdentifier);
  // The dictionaries load at the first idle moment, once the first window is built: nothing
  // can be typed into its page before then.
  g_idle_add_once([](gpointer) { enable_spell_checking(); }, nullptr);
  trace_startup("host built");
}

void on_activate(GApplication*, gpointer data) {
  Host* host = static_cast<Process*>(data)->host.get();
  if (!host) return;
  if (host->launched) {
    host->launch.reopen();
    return;
  }
  host->offer_drafts_once();
  host->launched = true;
  host->launch.ready();
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  Host* host = static_cast<Process*>(data)->host.get();
  if (!host) return;
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    char* uri = g_file_get_uri(files[i]);
    uris.emplace_back(uri);
    g_free(uri);
  }
  host->offer_drafts_once();
  host->launched = true;
  host->launch.files_opened(uris);
}

}  // namespace

int main(int argc, char** argv) {
  trace_startup("main");
  GtkApplication* app = gtk_application_new(config::kIdentifier, G_APPLICATION_HANDLES_OPEN);
  g_set_application_name(config::kProductName);
  Process process;
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &process);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &process);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &process);

  // Registering makes this the running instance, or finds one to hand the launch to.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    std::cerr << "error while building the Tessel application: " << error->message << '\n';
    g_error_free(error);
    g_object_unref(app);
    return 1;
  }
  trace_startup("registered");
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  if (process.status != 0) status = process.status;
  if (status == 0 && process.host) status = process.host->shell.exit_code();
  if (process.server) process.server->stop();
  // A quit the user agreed to throws the unsaved changes away; a signal keeps them. A window
  // not marked edited (a recovery that failed to show) keeps its draft for the next launch.
  if (Host* host = process.host.get(); host && !host->keep_drafts)
    for (const auto& label : host->shell.window_labels())
      if (host->unsaved.is_edited(label)) host->drafts.discard(label);
  process.host.reset();
  g_object_unref(app);
  return status;
}
