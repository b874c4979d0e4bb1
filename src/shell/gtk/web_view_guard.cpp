#include "shell/gtk/web_view_guard.h"

#include <cstring>
#include <iostream>
#include <utility>

namespace tessel {

namespace {

struct PageGuard {
  explicit PageGuard(PageProofs& p) : proofs(p) {}
  ~PageGuard() {
    if (!ticket.challenge.empty()) proofs.retire(ticket.challenge);
  }
  PageGuard(const PageGuard&) = delete;
  PageGuard& operator=(const PageGuard&) = delete;
  PageProofs& proofs;
  bool committed = false;        // our page is in place: nothing may replace it
  bool reload_allowed = false;   // the host's own reload is on its way
  PageTicket ticket;             // of the host's load on its way
  bool answer_proven = false;    // the main document's answer carried the ticket's proof
  bool proven = false;           // ...and that document is the one in place
};

constexpr const char* kGuardKey = "tessel-page-guard";

PageGuard* guard_of(WebKitWebView* view) {
  return static_cast<PageGuard*>(g_object_get_data(G_OBJECT(view), kGuardKey));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  PageGuard* guard = guard_of(view);
  if (guard && event == WEBKIT_LOAD_STARTED) guard->answer_proven = false;  // judged afresh for this load
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (guard) {
    guard->committed = true;
    guard->reload_allowed = false;
    // Whatever commits without a proven answer (none is expected) holds nothing.
    guard->proven = guard->answer_proven;
    guard->answer_proven = false;
  }
}

// The proof in the answer matches the one issued for the host's load; the ticket is
// spent either way.
bool answer_is_proven(PageGuard& guard, WebKitURIResponse* response) {
  const PageTicket ticket = std::exchange(guard.ticket, {});
  if (ticket.challenge.empty()) return false;
  guard.proofs.retire(ticket.challenge);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* proof = headers ? soup_message_headers_get_one(headers, kProofHeader) : nullptr;
  return proof && same_secret(proof, ticket.proof);
}

// Anything but our own page is refused; ours gets no dialogs either (it never uses them),
// so an embed that slips past its sandbox cannot show one in our name.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    default:
      break;  // an alert is dropped; a prompt answers null
  }
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::cerr << "Tessel: refused a download of " << (uri ? uri : "an unknown address") << '\n';
  webkit_download_cancel(download);
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  return disposition && g_ascii_strncasecmp(disposition, "attachment", std::strlen("attachment")) == 0;
}

}  // namespace

void guard_page(WebKitWebView* view, PageProofs& proofs) {
  g_object_set_data_full(G_OBJECT(view), kGuardKey, new PageGuard(proofs),
                         +[](gpointer data) { delete static_cast<PageGuard*>(data); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  // All views share one network session; connect to it once.
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  if (session && !g_object_get_data(G_OBJECT(session), kGuardKey)) {
    g_object_set_data(G_OBJECT(session), kGuardKey, GINT_TO_POINTER(1));
    g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
  }
}

void load_page(WebKitWebView* view, const std::string& url) {
  WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
  if (PageGuard* guard = guard_of(view)) {
    if (!guard->ticket.challenge.empty()) guard->proofs.retire(guard->ticket.challenge);
    guard->ticket = guard->proofs.issue();
    soup_message_headers_replace(webkit_uri_request_get_http_headers(request), kChallengeHeader,
                                 guard->ticket.challenge.c_str());
  }
  webkit_web_view_load_request(view, request);
  g_object_unref(request);
}

void allow_next_page_load(WebKitWebView* view) {
  if (PageGuard* guard = guard_of(view)) guard->reload_allowed = true;
}

bool page_is_proven(WebKitWebView* view) {
  const PageGuard* guard = guard_of(view);
  return guard && guard->proven;
}

bool decide_guarded_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision,
                             const Capability& page_origin, const std::function<void()>& foreign_page) {
  auto* policy = WEBKIT_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    // What an embed would save to disk instead of showing.
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (is_attachment(response) || !webkit_response_policy_decision_is_mime_type_supported(decision)) {
      webkit_policy_decision_ignore(policy);
      return true;
    }
    return false;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  PageGuard* guard = guard_of(view);
  if (!guard) {
    webkit_policy_decision_ignore(policy);
    return true;
  }
  const bool candidate = uri && page_origin.covers(uri) && !(guard->committed && !guard->reload_allowed);
  if (candidate && answer_is_proven(*guard, webkit_response_policy_decision_get_response(decision))) {
    guard->answer_proven = true;
    return false;
  }
  if (candidate) {
    // Something answered at our address that is not our server: another user's server, or
    // a proxy between. It is neither shown nor given the host's powers.
    std::cerr << "Tessel: refused a page at " << uri << " that this Tessel's page server did not send\n";
    webkit_policy_decision_ignore(policy);
    if (foreign_page) foreign_page();
    return true;
  } else {
    // The document that holds the host's powers and the unsaved work is never replaced,
    // not even by a reload of itself.
    std::cerr << "Tessel: refused to replace the page with " << (uri ? uri : "an unknown address") << '\n';
  }
  webkit_policy_decision_ignore(policy);
  return true;
}

}  // namespace tessel
