#include "shell/gtk/gtk_shell.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "lib/ascii.h"
#include "lib/closing.h"
#include "lib/config.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/frame_path.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/freed_memory.h"
#include "shell/gtk/frozen_notice.h"
#include "shell/gtk/recent_menu.h"
#include "shell/gtk/page_recovery.h"
#include "shell/gtk/relay_script.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/web_view_guard.h"
#include "shell/gtk/x11_position.h"

namespace tessel {

using nlohmann::json;

namespace {

// An answer this large (a document's text) leaves as much freed behind once handed over.
constexpr std::size_t kLargeAnswer = 256 * 1024;

bool has_prefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

struct MainTask {
  std::function<void()> run;
};

void trace_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static const char* const kSteps[] = {"load started", "load redirected", "load committed", "load finished"};
  trace_startup(kSteps[event]);
  // Building the window and serving the page leave freed buffers behind.
  if (event == WEBKIT_LOAD_FINISHED) return_freed_memory_soon();
}

gboolean run_main_task(gpointer data) {
  std::unique_ptr<MainTask> task(static_cast<MainTask*>(data));
  task->run();
  return G_SOURCE_REMOVE;
}

// A page from anywhere but our own server is never shown: the window would stay blank.
void say_page_refused(GtkWindow* parent) {
  MessageWords words;
  words.heading = "Could Not Show This Window’s Page";
  words.body =
      "Another program answered at Tessel’s private address, so its page was not shown and was given no "
      "access to your files. Your document is unchanged. Close this window and open the document again.";
  words.accept = "_Close";
  show_message(parent, words, false, [](bool) {});
}

}  // namespace

bool external_scheme_allowed(const std::string& url) {
  const std::string lower = ascii_lower(url.substr(0, 8));
  return has_prefix(lower, "http://") || has_prefix(lower, "https://") || has_prefix(lower, "mailto:") ||
         has_prefix(lower, "tel:");
}

bool open_external_url(const std::string& url) {
  if (!external_scheme_allowed(url)) return false;
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error) {
    std::cerr << "Tessel: failed to open " << url << ": " << error->message << '\n';
    g_error_free(error);
  }
  return launched;
}

GtkShell::GtkShell(GtkApplication* app, CommandRouter& router, UnsavedWork& unsaved, Capability page_origin,
                   PageProofs& proofs)
    : app_(app), router_(router), unsaved_(unsaved), page_origin_(std::move(page_origin)), proofs_(proofs),
      inhibitor_(app) {}

GtkShell::~GtkShell() {
  if (prepared_) drop_waiting_calls(*prepared_);
  if (prepared_ && prepared_->view) g_object_unref(prepared_->view);
}

Status GtkShell::build_view(Window& window) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                              kScriptWorld)) {
    g_object_unref(manager);
    return Failure{"the page's command channel could not be registered"};
  }
  // A pattern with a port never matches; the origin, its port and the proof that our server
  // sent the document are checked on every call.
  const std::string pattern = "http://" + std::string(config::kHostName) + "/*";
  const char* allow_list[] = {pattern.c_str(), nullptr};
  WebKitUserScript* relay = webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                             kScriptWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_script_unref(relay);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_message_signal), &window);

  // Windows share one web process (each page keeps its own channel and script
  // context): a process per window would cost each window some 150 MB more.
  WebKitWebView* related = prepared_ && prepared_.get() != &window ? prepared_->view : nullptr;
  for (const auto& other : windows_) {
    if (other->view) {
      related = other->view;
      break;
    }
  }
  // The frame path is part of the settings the view is built with: a view built with WebKit's
  // default policy and switched afterwards made the shared web process crash as soon as a second
  // page joined it.
  WebKitSettings* settings = webkit_settings_new();
  choose_frame_path(settings);
  window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "related-view",
                                             related, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  guard_page(window.view, proofs_);
  track_input_order(window.view, kScriptWorld);
  watch_web_process(window.view, [this, view = window.view](PageLoss loss) {
    for (const auto& shown : windows_)
      if (shown->view == view && page_lost) page_lost(shown->label, loss);
    if (prepared_ && prepared_->view == view) prepared_->lost_before_shown = true;
  });
  // WebKit's default error page would replace the document, and the unsaved work with it.
  g_signal_connect(window.view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) -> gboolean {
                     std::cerr << "Tessel: page load failed: " << (uri ? uri : "") << ": " << error->message << '\n';
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(trace_load), nullptr);
  return Done{};
}

void GtkShell::prepare_first_view(const std::string& url) {
  if (prepared_ || !windows_.empty()) return;
  auto window = std::make_unique<Window>();
  window->shell = this;
  if (!build_view(*window)) return;  // the window builds its own and says why
  g_object_ref_sink(window->view);   // held until a window takes it
  window->prepared_url = url;
  load_page(window->view, url);
  trace_startup("page load asked");
  prepared_ = std::move(window);
}

Status GtkShell::create_window(const WindowSettings& settings) {
  trace_startup("window requested");
  std::unique_ptr<Window> window;
  if (prepared_ && prepared_->prepared_url == settings.url) {
    window = std::move(prepared_);
  } else {
    window = std::make_unique<Window>();
    window->shell = this;
    if (Status built = build_view(*window); !built) return built;
  }
  window->label = settings.label;
  window->title = settings.title;
  gtk_widget_set_size_request(GTK_WIDGET(window->view), settings.min_width, settings.min_height);

  GtkWidget* gtk_window = gtk_application_window_new(app_);
  window->window = GTK_WINDOW(gtk_window);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(gtk_window), TRUE);
  gtk_window_set_title(window->window, settings.title.c_str());
  gtk_window_set_default_size(window->window, settings.width, settings.height);
  gtk_window_set_child(window->window, with_frozen_notice(window->view));
  g_signal_connect(gtk_window, "close-request", G_CALLBACK(on_close_signal), window.get());
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy_signal), window.get());
  place_when_realized(window->window, settings.x, settings.y);
  accept_file_drops(GTK_WIDGET(window->view),
                    {[this](const std::vector<std::string>& uris) {
                       if (open_files) open_files(uris);
                     },
                     [this, label = settings.label](const std::vector<DroppedPicture>& pictures, double x, double y) {
                       insert_dropped_pictures(label, pictures, x, y);
                     }});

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
  Window& shown = *window;
  windows_.push_back(std::move(window));
  gtk_window_present(GTK_WINDOW(gtk_window));
  trace_startup("window presented");
  if (shown.lost_before_shown) {
    // Its page never held anything yet: loading it again is the whole recovery.
    drop_waiting_calls(shown);
    reload_page(shown.label);
  }
  answer_waiting_calls(shown);
  return Done{};
}

// Calls a prepared page made before its window existed are answered once the window has a label.
void GtkShell::answer_waiting_calls(Window& window) {
  auto waiting = std::move(window.waiting);
  for (auto& [value, reply] : waiting) {
    on_message(window, value, reply);
    webkit_script_message_reply_unref(reply);
    g_object_unref(value);
  }
}

void GtkShell::drop_waiting_calls(Window& window) {
  for (auto& [value, reply] : window.waiting) {
    webkit_script_message_reply_return_error_message(reply, R"({"message":"the window was never shown","code":0})");
    webkit_script_message_reply_unref(reply);
    g_object_unref(value);
  }
  window.waiting.clear();
}

bool GtkShell::post_main(std::function<void()> task) {
  return g_idle_add_full(G_PRIORITY_DEFAULT, run_main_task, new MainTask{std::move(task)}, nullptr) != 0;
}

std::vector<std::string> GtkShell::window_labels() {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label);
  return labels;
}

GtkShell::Window* GtkShell::find(const std::string& label) {
  for (const auto& window : windows_)
    if (window->label == label) return window.get();
  return nullptr;
}

bool GtkShell::is_focused(const std::string& label) {
  const Window* window = find(label);
  return window && gtk_window_is_active(window->window);
}

bool GtkShell::is_visible(const std::string& label) {
  const Window* window = find(label);
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window->window))) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->window));
  return !(surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED));
}

void GtkShell::present(const std::string& label) {
  if (Window* window = find(label)) gtk_window_present(window->window);
}

std::optional<bool> GtkShell::is_fullscreen(const std::string& label) {
  const Window* window = find(label);
  if (!window) return std::nullopt;
  return gtk_window_is_fullscreen(window->window);
}

void GtkShell::set_fullscreen(const std::string& label, bool fullscreen) {
  Window* window = find(label);
  if (!window) return;
  if (fullscreen)
    gtk_window_fullscreen(window->window);
  else
    gtk_window_unfullscreen(window->window);
}

void GtkShell::run_in_page(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kScriptWorld, nullptr, nullptr, nullptr, nullptr);
}

Status GtkShell::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  Window* window = find(label);
  if (!window) return Failure{"no window " + label};
  if (!window->listening.count(event)) return Failure{"the page does not listen for " + event};
  json payload = json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) return Failure{"payload is not JSON"};
  // The page acts on it only once it has seen the keys typed before it.
  const std::string detail = json{{"event", event}, {"payload", payload}, {"keys", keys_handed(window->view)}}.dump();
  run_in_page(window->view, "document.dispatchEvent(new CustomEvent('tessel-event', { detail: " + json(detail).dump() +
                                " }));");
  return Done{};
}

void GtkShell::set_zoom(const std::string& label, double factor) {
  if (Window* window = find(label)) webkit_web_view_set_zoom_level(window->view, factor);
}

void GtkShell::update_title(Window& window) {
  // GNOME editors mark an unsaved document with a bullet before its name.
  const std::string title = (window.edited ? "\u2022 " : "") + window.title;
  gtk_window_set_title(window.window, title.c_str());
}

void GtkShell::set_document_edited(const std::string& label, bool edited) {
  Window* window = find(label);
  if (!window) return;
  window->edited = edited;
  update_title(*window);
  inhibitor_.update(unsaved_.edited_count(window_labels()), window->window);
}

void GtkShell::reload_page(const std::string& label) {
  Window* window = find(label);
  if (!window) return;
  window->listening.clear();  // the new page subscribes afresh
  allow_next_page_load(window->view);
  load_page(window->view, page_origin_.remote_origin + "/");
}

std::string GtkShell::represented_file(const std::string& label) {
  const Window* window = find(label);
  return window ? window->represented_file : std::string();
}

void GtkShell::set_represented_file(const std::string& label, const std::string& path) {
  Window* window = find(label);
  if (!window) return;
  window->represented_file = path;
  if (!path.empty()) opened_folders_.insert(path.substr(0, path.find_last_of('/') + 1));
  remember_recent_file(path);
  file_watch_.watch(label, path, [this, label] { emit_to(label, protocol::event::file_changed, "null"); });
}

void GtkShell::insert_dropped_pictures(const std::string& label, const std::vector<DroppedPicture>& pictures,
                                       double x, double y) {
  Window* window = find(label);
  if (!window) return;
  // The page measures in CSS pixels: the view's are scaled by its zoom.
  const double zoom = webkit_web_view_get_zoom_level(window->view);
  json list = json::array();
  for (const auto& picture : pictures) list.push_back({{"name", picture.name}, {"src", picture.data_url}});
  emit_to(label, protocol::event::pictures_dropped, json{{"x", x / zoom}, {"y", y / zoom}, {"pictures", list}}.dump());
}

void GtkShell::file_saved(const std::string& path) { remember_recent_file(path); }

PictureScope GtkShell::picture_scope(WebKitWebView* view) {
  PictureScope scope;
  for (const auto& window : windows_) {
    if (window->view != view) continue;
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
    const Window* window = find(label);
    if (!window) continue;
    documents.push_back({window->title, !window->represented_file.empty()});
    if (!parent || gtk_window_is_active(window->window)) parent = window->window;
  }
  if (documents.empty()) return decided(SaveChoice::discard);
  ask_save_changes_dialog(parent, documents, quitting, [decided](SaveAnswer answer) {
    decided(answer == SaveAnswer::save ? SaveChoice::save
            : answer == SaveAnswer::discard ? SaveChoice::discard
                                            : SaveChoice::cancel);
  });
}

void GtkShell::close_window(const std::string& label) {
  Window* window = find(label);
  if (!window) return;
  window->discard_confirmed = true;
  gtk_window_close(window->window);
}

void GtkShell::exit(int code) {
  exit_code_ = code;
  exiting_ = true;
  g_application_quit(G_APPLICATION(app_));
}

GtkWindow* GtkShell::focused_window() {
  for (const auto& window : windows_)
    if (gtk_window_is_active(window->window)) return window->window;
  return nullptr;
}

WebKitWebView* GtkShell::focused_view() {
  for (const auto& window : windows_)
    if (gtk_window_is_active(window->window)) return window->view;
  return nullptr;
}

std::string GtkShell::focused_represented_file() {
  for (const auto& window : windows_)
    if (gtk_window_is_active(window->window)) return window->represented_file;
  return "";
}

std::string GtkShell::dialog_start_folder() {
  return dialog_folders_.start_folder(focused_represented_file(), process_environment());
}

gboolean GtkShell::on_message_signal(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (window->label.empty()) {
    window->waiting.emplace_back(JSC_VALUE(g_object_ref(value)), webkit_script_message_reply_ref(reply));
    return TRUE;
  }
  window->shell->on_message(*window, value, reply);
  return TRUE;
}

void GtkShell::on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(value);
  const auto answer = [reply, value](Outcome<std::string> result) {
    // The answer goes as a JavaScript value: the page reads it without parsing JSON text twice.
    JSCValue* answered =
        result ? jsc_value_new_from_json(jsc_value_get_context(value), result.value().c_str()) : nullptr;
    if (answered) {
      webkit_script_message_reply_return_value(reply, answered);
      g_object_unref(answered);
      if (result.value().size() >= kLargeAnswer) return_freed_memory_soon();
    } else if (result) {
      webkit_script_message_reply_return_error_message(reply, R"({"kind":"internal","code":0,"detail":"the host's answer is not JSON"})");
    } else {
      // The relay unpacks this into the failure's kind, code and detail.
      const std::string error = failure_json(result.failure());
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(value);
  };
  if (!jsc_value_is_string(value)) {
    answer(Failure{"malformed call"});
    return;
  }
  char* text = jsc_value_to_string(value);
  const json message = json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    answer(Failure{"malformed call"});
    return;
  }
  const char* uri = webkit_web_view_get_uri(window.view);
  const CallContext context{window.label, uri ? uri : "", page_is_proven(window.view)};
  router_.call(message["cmd"].get<std::string>(), message.value("args", json::object()), context, answer);
}

gboolean GtkShell::on_close_signal(GtkWindow*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  return window->shell->on_close_request(*window);
}

bool GtkShell::on_close_request(Window& window) {
  if (window.discard_confirmed || !unsaved_.is_edited(window.label)) return false;
  emit_to(window.label, protocol::event::flush_draft, "null");  // the draft is fresh while the question is open
  return !may_close_now(*this, unsaved_, window.label);
}

void GtkShell::on_destroy_signal(GtkWidget* widget, gpointer data) {
  static_cast<Window*>(data)->shell->forget(GTK_WINDOW(widget));
}

void GtkShell::forget(GtkWindow* gtk_window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if ((*it)->window != gtk_window) continue;
    const std::string label = (*it)->label;
    const bool work_kept = unsaved_.is_edited(label) && !(*it)->discard_confirmed;
    unsaved_.forget(label);
    file_watch_.stop(label);
    windows_.erase(it);
    inhibitor_.update(unsaved_.edited_count(window_labels()), nullptr);
    if (window_gone) window_gone(label, work_kept);
    return;
  }
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The document that holds the host's powers never navigates away: a stray drop, a link
    // or an embed would otherwise replace it, and the unsaved work with it.
    return decide_guarded_response(window->view, WEBKIT_RESPONSE_POLICY_DECISION(decision), window->shell->page_origin_,
                                   [window] { say_page_refused(window->window); });
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (webkit_navigation_action_is_user_gesture(action)) open_external_url(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (has_prefix(target, "mailto:") || has_prefix(target, "tel:")) {
    if (webkit_navigation_action_is_user_gesture(action)) open_external_url(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace tessel
