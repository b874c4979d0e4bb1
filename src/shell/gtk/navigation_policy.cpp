#include "shell/gtk/navigation_policy.h"

#include <iostream>

#include "lib/ascii.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/web_view_guard.h"

namespace tessel {

namespace {

bool has_prefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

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

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto& page_origin = *static_cast<const Capability*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The document that holds the host's powers never navigates away: a stray drop, a link
    // or an embed would otherwise replace it, and the unsaved work with it.
    return decide_guarded_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision), page_origin, [view] {
      GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));  // none while the view waits for its window
      say_page_refused(root ? GTK_WINDOW(root) : nullptr);
    });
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

}  // namespace

void apply_navigation_policy(WebKitWebView* view, const Capability& page_origin) {
  // The view owns its copy of the origin: the policy holds nothing that could die before it.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new Capability(page_origin),
                        +[](gpointer data, GClosure*) { delete static_cast<Capability*>(data); }, GConnectFlags{});
}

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

}  // namespace tessel
