#pragma once
// Keeps a window's document page in place. Once the page has committed, its main frame
// loads nothing else (a reload included) until the host itself allows one load, as it
// does to recover from a lost web process. A page commits only when its answer carries
// the proof that this process's page server sent it. Downloads and script dialogs are
// refused: the page never needs them, and an embedded page must not reach the user
// through them.
#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "lib/permissions.h"
#include "shell/page_proof.h"

namespace tessel {

// Connects the guards to a new view (before its first load). `proofs` outlives the view.
void guard_page(WebKitWebView* view, PageProofs& proofs);

// Loads the page at `url` with a fresh challenge for the server to answer.
void load_page(WebKitWebView* view, const std::string& url);

// Lets the next main-frame load of the page's own origin through: the host's own reload.
void allow_next_page_load(WebKitWebView* view);

// The view's current document is one whose answer proved it came from our page server.
bool page_is_proven(WebKitWebView* view);

// For decide-policy: decides a response, or returns false to leave it to WebKit.
// `foreign_page` is called when something else answered at our page's address.
bool decide_guarded_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision,
                             const Capability& page_origin, const std::function<void()>& foreign_page);

}  // namespace tessel
