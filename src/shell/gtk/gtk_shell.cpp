/*
 * Creates document windows with a web view each and carries calls and events between their pages
 * and the host, looking windows up by label. create_window() takes the view that
 * prepare_first_view() started or builds one, connects its signals and adds the window to the
 * registry; page calls that came before the window had a label are held until the end of that
 * function. Closing runs from close-request through the unsaved-work check to the destroy signal,
 * where forget() clears what was kept for the window. Callbacks that may outlive the shell check
 * alive_ first.
 */
#include "shell/gtk/gtk_shell.h"

#include <nlohmann/json.hpp>

#include "lib/closing.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/document_window.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/file_watch.h"
#include "shell/gtk/frozen_notice.h"
#include "shell/gtk/menu_focus.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/logout_inhibit.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/picture_scheme.h"
#include "shell/gtk/recent_menu.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/web_view_factory.h"
#include "shell/gtk/web_view_guard.h"
#include "shell/gtk/window_registry.h"
#include "shell/gtk/x11_position.h"

namespace tessel {

using nlohmann::json;

namespace {

// A task queued from any thread; it runs only if the shell that queued it is still there.
struct MainTask {
  std::function<void()> run;
  std::weak_ptr<void> shell_alive;
};

gboolean run_main_task(gpointer data) {
  auto* task = static_cast<MainTask*>(data);
  // Checked when the task runs, not when it is queued, since the shell can go in between.
  if (!task->shell_alive.expired()) task->run();
  return G_SOURCE_REMOVE;  // the source's destroy notify frees the task
}

}  // namespace

// The GTK and WebKit signals of a window, into the shell.
struct ShellSignals {
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* window = static_cast<DocumentWindow*>(data);
    // An empty label marks a view whose window does not exist yet, so there is no window to answer
    // for and the call waits for create_window().
    if (window->label.empty()) {
      hold_page_call(*window, value, reply);
      return TRUE;
    }
    if (const CommandRouter* router = window->shell->router_)
      answer_page_call(*router, *window, value, reply);
    else
      refuse_page_call(reply, "the host takes no calls yet");
    return TRUE;
  }

  // GTK keeps the window open when this returns TRUE, and otherwise goes on to destroy it.
  static gboolean on_close(GtkWindow*, gpointer data) {
    auto* window = static_cast<DocumentWindow*>(data);
    return window->shell->on_close_request(*window);
  }

  static void on_destroy(GtkWidget* widget, gpointer data) {
    // forget() frees the DocumentWindow that data points to, so nothing may read it after this
    // call.
    static_cast<DocumentWindow*>(data)->shell->forget(GTK_WINDOW(widget));
  }
};

GtkShell::GtkShell(GtkApplication* app, UnsavedWork& unsaved, Capability page_origin, PageProofs& proofs)
    : app_(app), unsaved_(unsaved), page_origin_(std::move(page_origin)), proofs_(proofs),
      windows_(std::make_unique<WindowRegistry>()), inhibitor_(std::make_unique<LogoutInhibitor>(app)),
      file_watch_(std::make_unique<FileWatch>()) {}

GtkShell::~GtkShell() {
  alive_.reset();  // first: destroying the windows must not call back into a shell half gone
  // Left to member order, the windows would go after file_watch_ and inhibitor_; resetting them
  // here takes them down while those still exist.
  windows_.reset();
}

// Fills in window.view and hands the window's address to the message handler, so the
// DocumentWindow must not move afterwards. Passing its unique_ptr around is fine, as the object
// stays where it is.
Status GtkShell::build_view(DocumentWindow& window) {
  // Windows share one web process (each page keeps its own channel and script
  // context): a process per window would cost each window some 150 MB more.
  auto view = build_web_view({windows_->view_to_share(window), &proofs_, page_origin_,
                              while_alive([this](WebKitWebView* view, PageLoss loss) {
                                // The callback receives only the view, which may belong to a shown
                                // window or to the prepared one, so both are searched.
                                for (const auto& shown : windows_->shown())
                                  if (shown->view == view && page_lost) page_lost(shown->label, loss);
                                // A page lost before its window exists has no label to report; the
                                // flag makes create_window() reload it instead.
                                if (windows_->prepared() && windows_->prepared()->view == view)
                                  windows_->prepared()->lost_before_shown = true;
                              }),
                              while_alive([this](WebKitWebView* view, const std::string& data_url) {
                                // The same name and src fields as for dropped pictures, so a
                                // pasted one is a list of one with an empty name.
                                json pictures = json::array();
                                pictures.push_back(json{{"name", ""}, {"src", data_url}});
                                for (const auto& shown : windows_->shown())
                                  if (shown->view == view)
                                    emit_to(shown->label, protocol::event::pictures_pasted, json{{"pictures", pictures}}.dump());
                              })});
  if (!view) return view.failure();
  window.view = view.value();
  on_page_calls(webkit_web_view_get_user_content_manager(window.view), ShellSignals::on_message, &window);
  return Done{};
}

void GtkShell::prepare_first_view(const std::string& url) {
  // Does nothing once a window exists or a view is already prepared, so at most one view is held.
  if (windows_->prepared() || !windows_->empty()) return;
  auto window = std::make_unique<DocumentWindow>();
  window->shell = this;
  if (!build_view(*window)) return;  // the window builds its own and says why
  g_object_ref_sink(window->view);   // held until a window takes it
  window->prepared_url = url;
  load_page(window->view, url);
  trace_startup("page load asked");
  windows_->hold_prepared(std::move(window));
}

Status GtkShell::create_window(const WindowSettings& settings) {
  trace_startup("window requested");
  std::unique_ptr<DocumentWindow> window = windows_->take_prepared(settings.url);
  if (!window) {
    window = std::make_unique<DocumentWindow>();
    window->shell = this;
    // The one failure this function returns comes from here, before a GTK window exists, so there
    // is nothing to undo.
    if (Status built = build_view(*window); !built) return built;
  }
  // With a label set, on_message() no longer holds the page's calls; those already held are dealt
  // with at the end of this function.
  window->label = settings.label;
  window->title = settings.title;
  gtk_widget_set_size_request(GTK_WIDGET(window->view), settings.min_width, settings.min_height);

  GtkWidget* gtk_window = gtk_application_window_new(app_);
  window->window = GTK_WINDOW(gtk_window);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(gtk_window), TRUE);
  gtk_window_set_title(window->window, settings.title.c_str());
  gtk_window_set_default_size(window->window, settings.width, settings.height);
  gtk_window_set_child(window->window, with_frozen_notice(window->view));
  return_focus_after_menus(window->window, window->view);
  // These handlers keep the raw pointer. It stays valid when the unique_ptr moves into the
  // registry below, until forget() removes the window.
  g_signal_connect(gtk_window, "close-request", G_CALLBACK(ShellSignals::on_close), window.get());
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(ShellSignals::on_destroy), window.get());
  place_when_realized(window->window, settings.x, settings.y);
  // The drop handlers carry the label and look the window up again at the time of the drop instead
  // of keeping a pointer to it.
  accept_file_drops(GTK_WIDGET(window->view),
                    {while_alive([this](const std::vector<std::string>& uris) {
                       if (open_files) open_files(uris);
                     }),
                     while_alive([this, label = settings.label](const std::vector<DroppedPicture>& pictures, double x,
                                                                double y) { insert_dropped_pictures(label, pictures, x, y); })});

  // An empty prepared_url means the view was built just now: its page is not loading yet, and the
  // shell holds no extra reference to give back.
  if (window->prepared_url.empty()) {
    load_page(window->view, settings.url);
    trace_startup("page load asked");
  } else {
    g_object_unref(window->view);  // the window holds it now
  }
  g_signal_connect(gtk_window, "map", G_CALLBACK(+[](GtkWidget*, gpointer) { trace_startup("window mapped"); }),
                   nullptr);
  // Keys typed into a new window go to its page (which puts the caret in the editor).
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  // Registered before it is presented and before held calls are answered, because emit_to() and
  // the other lookups by label go through the registry. `window` is empty from here on; use
  // `shown`.
  DocumentWindow& shown = windows_->add(std::move(window));
  gtk_window_present(GTK_WINDOW(gtk_window));
  trace_startup("window presented");
  // The held calls belong to the page that was lost, so they are dropped before the reload and not
  // answered into the new page.
  if (shown.lost_before_shown) {
    // Its page never held anything yet: loading it again is the whole recovery.
    drop_waiting_calls(shown);
    reload_page(shown.label);
  }
  if (router_)
    answer_waiting_calls(*router_, shown);
  else
    drop_waiting_calls(shown);
  return Done{};
}

// G_PRIORITY_DEFAULT runs the task ahead of redraws and ordinary idle work. The result is false
// only if no source was added.
bool GtkShell::post_main(std::function<void()> task) {
  // Tasks from worker threads come through the jobs' guard (off_main_thread.h) or a listener
  // that the host removes first, so the shell is alive here; a task that is still queued when
  // the shell goes is dropped.
  return g_idle_add_full(G_PRIORITY_DEFAULT, run_main_task, new MainTask{std::move(task), alive_},
                         +[](gpointer data) { delete static_cast<MainTask*>(data); }) != 0;
}

std::vector<std::string> GtkShell::window_labels() { return windows_->labels(); }

bool GtkShell::is_focused(const std::string& label) {
  const DocumentWindow* window = windows_->find(label);
  return window && gtk_window_is_active(window->window);
}

bool GtkShell::is_visible(const std::string& label) {
  const DocumentWindow* window = windows_->find(label);
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window->window))) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->window));
  // GTK still reports a minimized window as visible, so the surface's state is asked as well. A
  // window without a surface yet counts as not minimized.
  return !(surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED));
}

void GtkShell::present(const std::string& label) {
  if (DocumentWindow* window = windows_->find(label)) gtk_window_present(window->window);
}

std::optional<bool> GtkShell::is_fullscreen(const std::string& label) {
  const DocumentWindow* window = windows_->find(label);
  // No value, rather than false, lets the caller tell a missing window from one that is not
  // fullscreen.
  if (!window) return std::nullopt;
  return gtk_window_is_fullscreen(window->window);
}

void GtkShell::set_fullscreen(const std::string& label, bool fullscreen) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return;
  if (fullscreen)
    gtk_window_fullscreen(window->window);
  else
    gtk_window_unfullscreen(window->window);
}

void GtkShell::run_in_page(WebKitWebView* view, const std::string& script) { tessel::run_in_page(view, script); }

// Fails without sending when the window is unknown, its page has not subscribed to the event, or
// the payload does not parse. The event is not queued for later, and the callers in this file
// ignore the result, so for them it is simply lost.
Status GtkShell::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return Failure{"no window " + label};
  if (!window->listening.count(event)) return Failure{"the page does not listen for " + event};
  // The last argument turns exceptions off: bad text comes back as a discarded value, which is
  // checked next.
  json payload = json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) return Failure{"payload is not JSON"};
  send_page_event(window->view, event, payload);
  return Done{};
}

void GtkShell::set_zoom(const std::string& label, double factor) {
  if (DocumentWindow* window = windows_->find(label)) webkit_web_view_set_zoom_level(window->view, factor);
}

// window.title stays without the mark, so bullets cannot pile up: "notes.md" shows as "• notes.md"
// while edited and as "notes.md" again afterwards.
void GtkShell::update_title(DocumentWindow& window) {
  // GNOME editors mark an unsaved document with a bullet before its name.
  const std::string title = (window.edited ? "\u2022 " : "") + window.title;
  gtk_window_set_title(window.window, title.c_str());
}

void GtkShell::set_document_edited(const std::string& label, bool edited) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return;
  // This flag drives the title; the count below comes from unsaved_, which has to know of the
  // change before this call.
  window->edited = edited;
  update_title(*window);
  inhibitor_->update(unsaved_.edited_count(window_labels()), window->window);
}

void GtkShell::refresh_logout_inhibitor() { inhibitor_->update(unsaved_.edited_count(window_labels()), nullptr); }

void GtkShell::reload_page(const std::string& label) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return;
  window->listening.clear();  // the new page subscribes afresh
  allow_next_page_load(window->view);
  // Goes to the root of the page origin, not back to the address the window was created with.
  load_page(window->view, page_origin_.remote_origin + "/");
}

UntakenKeys GtkShell::untaken_keys(const std::string& label, std::uint64_t taken, const std::vector<KeysAim>& aims) {
  const DocumentWindow* window = windows_->find(label);
  return window && window->view ? keys_after(window->view, taken, aims) : UntakenKeys{};
}

std::string GtkShell::represented_file(const std::string& label) {
  const DocumentWindow* window = windows_->find(label);
  // An unknown label and a window without a file both give an empty string.
  return window ? window->represented_file : std::string();
}

void GtkShell::set_represented_file(const std::string& label, const std::string& path) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return;
  window->represented_file = path;
  // Keeps the trailing slash: in "/docs/notes.md" the last slash is at 5, so the first 6
  // characters, "/docs/", are stored. Closing the window does not take the folder out again, so it
  // stays among the picture roots.
  if (!path.empty()) opened_folders_.insert(path.substr(0, path.find_last_of('/') + 1));
  remember_recent_file(path);
  // `this` is captured without while_alive() because the shell owns file_watch_, whose destructor
  // stops the monitors it still has.
  file_watch_->watch(label, path, [this, label] { emit_to(label, protocol::event::file_changed, "null"); });
}

void GtkShell::insert_dropped_pictures(const std::string& label, const std::vector<DroppedPicture>& pictures,
                                       double x, double y) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return;
  // The page measures in CSS pixels: the view's are scaled by its zoom.
  const double zoom = webkit_web_view_get_zoom_level(window->view);
  json list = json::array();
  for (const auto& picture : pictures) list.push_back({{"name", picture.name}, {"src", picture.data_url}});
  // At zoom 1.5, a drop at (300, 150) in the widget is sent as (200, 100).
  emit_to(label, protocol::event::pictures_dropped, json{{"x", x / zoom}, {"y", y / zoom}, {"pictures", list}}.dump());
}

void GtkShell::file_saved(const std::string& path) { remember_recent_file(path); }

PictureScope GtkShell::picture_scope(WebKitWebView* view) {
  PictureScope scope;
  // If no window is found for the view, the scope goes back as constructed, with no folder or
  // roots added. A window without a file gets no document folder but still gets the roots.
  if (const DocumentWindow* window = windows_->with_view(view)) {
    scope.known = true;
    const std::string& file = window->represented_file;
    if (!file.empty()) scope.document_folder = file.substr(0, file.find_last_of('/') + 1);
    scope.roots.assign(opened_folders_.begin(), opened_folders_.end());
  }
  return scope;
}

void GtkShell::ask_save_changes(const std::vector<std::string>& labels, bool quitting,
                                std::function<void(SaveChoice)> decided) {
  std::vector<NamedDocument> documents;
  GtkWindow* parent = nullptr;
  for (const auto& label : labels) {
    const DocumentWindow* window = windows_->find(label);
    // A label whose window is gone is left out of the question.
    if (!window) continue;
    documents.push_back({window->title, !window->represented_file.empty()});
    // The first window found is the fallback parent, and an active one replaces it wherever it
    // stands in the list.
    if (!parent || gtk_window_is_active(window->window)) parent = window->window;
  }
  // With no window left there is nothing to ask about: `decided` runs at once, before this
  // function returns, and no dialog opens.
  if (documents.empty()) return decided(SaveChoice::discard);
  ask_save_changes_dialog(parent, documents, quitting, [decided](SaveAnswer answer) {
    decided(answer == SaveAnswer::save ? SaveChoice::save
            : answer == SaveAnswer::discard ? SaveChoice::discard
                                            : SaveChoice::cancel);
  });
}

void GtkShell::close_window(const std::string& label) {
  DocumentWindow* window = windows_->find(label);
  if (!window) return;
  // Has to be set before the close, which emits close-request: on_close_request() then lets the
  // window go without asking, and forget() reports no kept work.
  window->discard_confirmed = true;
  // The close may destroy the window before it returns, so `window` must not be used after it.
  gtk_window_close(window->window);
}

void GtkShell::exit(int code) {
  exit_code_ = code;
  exiting_ = true;
  // Quitting the application takes no status, so the code is kept for exit_code(). The windows get
  // no close-request on this path, so questions about unsaved work have to be settled before.
  g_application_quit(G_APPLICATION(app_));
}

GtkWindow* GtkShell::focused_window() {
  const DocumentWindow* window = windows_->focused();
  return window ? window->window : nullptr;
}

WebKitWebView* GtkShell::focused_view() {
  const DocumentWindow* window = windows_->focused();
  return window ? window->view : nullptr;
}

std::string GtkShell::focused_represented_file() {
  const DocumentWindow* window = windows_->focused();
  return window ? window->represented_file : "";
}

std::string GtkShell::dialog_start_folder() {
  return dialog_folders_.start_folder(focused_represented_file(), process_environment());
}

// True keeps the window open. A window with nothing unsaved, or whose changes were already given
// up, closes without a question; for the others the answer of may_close_now() is inverted to suit
// GTK.
bool GtkShell::on_close_request(DocumentWindow& window) {
  if (window.discard_confirmed || !unsaved_.is_edited(window.label)) return false;
  emit_to(window.label, protocol::event::flush_draft, "null");  // the draft is fresh while the question is open
  return !may_close_now(*this, unsaved_, window.label);
}

void GtkShell::forget(GtkWindow* gtk_window) {
  std::unique_ptr<DocumentWindow> window = windows_->remove(gtk_window);
  // The registry no longer has this window, so there is nothing left to clear.
  if (!window) return;
  // A copy, because the window is freed below while its label is still needed.
  const std::string label = window->label;
  // Worked out before unsaved_.forget(), which drops the record it reads. An edited window closed
  // without a confirmed discard gives true; an unedited one, or one closed through close_window(),
  // gives false.
  const bool work_kept = unsaved_.is_edited(label) && !window->discard_confirmed;
  unsaved_.forget(label);
  file_watch_->stop(label);
  window.reset();
  // The window left the registry above, so its label is no longer counted.
  inhibitor_->update(unsaved_.edited_count(window_labels()), nullptr);
  // Comes last, so the host finds the window already gone from the registry, the unsaved work and
  // the file watch.
  if (window_gone) window_gone(label, work_kept);
}

}  // namespace tessel
