#include "shell/gtk/web_view_factory.h"

#include <iostream>

#include "shell/gtk/clipboard_pictures.h"
#include "shell/gtk/frame_path.h"
#include "shell/gtk/freed_memory.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/page_recovery.h"
#include "shell/gtk/relay_script.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/web_view_guard.h"

namespace tessel {

namespace {

void trace_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static const char* const kSteps[] = {"load started", "load redirected", "load committed", "load finished"};
  trace_startup(kSteps[event]);
  // Building the window and serving the page leave freed buffers behind.
  if (event == WEBKIT_LOAD_FINISHED) return_freed_memory_soon();
}

}  // namespace

Outcome<WebKitWebView*> build_web_view(WebViewParts parts) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (Status opened = open_page_channel(manager); !opened) {
    g_object_unref(manager);
    return opened.failure();
  }
  // The frame path is part of the settings the view is built with: a view built with WebKit's
  // default policy and switched afterwards made the shared web process crash as soon as a second
  // page joined it.
  WebKitSettings* settings = webkit_settings_new();
  choose_frame_path(settings);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "related-view",
                                            parts.related, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  apply_navigation_policy(view, parts.page_origin);
  guard_page(view, *parts.proofs);
  // Before the key count: a paste taken here is no key the page gets.
  paste_unreadable_pictures(view, std::move(parts.paste_picture));
  track_input_order(view, kScriptWorld);
  watch_web_process(view, [view, lost = std::move(parts.lost)](PageLoss loss) { lost(view, loss); });
  // WebKit's default error page would replace the document, and the unsaved work with it.
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) -> gboolean {
                     std::cerr << "Tessel: page load failed: " << (uri ? uri : "") << ": " << error->message << '\n';
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(trace_load), nullptr);
  return view;
}

}  // namespace tessel
