#pragma once
// Keeps a window's document page in place. Once the page has committed, its main frame
// loads nothing else (a reload included) until the host itself allows one load, as it
// does to recover from a lost web process. Downloads and script dialogs are refused:
// the page never needs them, and an embedded page must not reach the user through them.
#include <webkit/webkit.h>

#include "lib/permissions.h"

namespace tessel {

// Connects the guards to a new view (before its first load).
void guard_page(WebKitWebView* view);

// Lets the next main-frame load of the page's own origin through: the host's own reload.
void allow_next_page_load(WebKitWebView* view);

// For decide-policy: decides a response, or returns false to leave it to WebKit.
bool decide_guarded_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision,
                             const Capability& page_origin);

}  // namespace tessel
