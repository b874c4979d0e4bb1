#pragma once
// Builds the web view of a document window: its page's command channel, the guards that keep
// its page in place, its navigation policy, the count of keys it takes and the watch on its web
// process.
#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "lib/outcome.h"
#include "lib/permissions.h"
#include "lib/recovery.h"
#include "shell/page_proof.h"

namespace tessel {

struct WebViewParts {
  // A view whose web process the new one shares, or none.
  WebKitWebView* related = nullptr;
  // Those of the page server the view loads from; they outlive the view.
  PageProofs* proofs = nullptr;
  Capability page_origin;
  // The view's page was lost (its web process ended or hung).
  std::function<void(WebKitWebView* view, PageLoss loss)> lost;
  // A picture pasted that WebKit cannot paste itself, read off the clipboard by the host.
  std::function<void(WebKitWebView* view, const std::string& data_url)> paste_picture;
};

// A new view (floating, as GTK builds widgets), with nothing loaded yet.
Outcome<WebKitWebView*> build_web_view(WebViewParts parts);

}  // namespace tessel
