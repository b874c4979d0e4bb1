/*
 * Reports the loss of a view's web process through one callback, whether it crashed or was ended
 * here for not answering. Silence starts a timer; if the process is still silent when it fires, it
 * is terminated, and the termination signal then takes the same path as a crash, told apart by its
 * reason.
 */
#include "shell/gtk/page_recovery.h"

#include <iostream>

namespace tessel {

namespace {

// WebKit reports a hang after about three seconds without an answer; this long again and
// the process is given up.
constexpr guint kUnresponsiveGraceMs = 4000;

struct Watch {
  std::function<void(PageLoss)> lost;
  // 0 when no grace period runs; a source id must be cleared once its source is gone, or it would
  // be removed twice.
  guint timer = 0;
};

constexpr const char* kWatchKey = "tessel-process-watch";

Watch* watch_of(WebKitWebView* view) { return static_cast<Watch*>(g_object_get_data(G_OBJECT(view), kWatchKey)); }

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  Watch* watch = watch_of(view);
  if (!watch) return;
  // A crash can come during the grace period; the timer left running would then judge the reloaded
  // process.
  if (watch->timer) {
    g_source_remove(watch->timer);
    watch->timer = 0;
  }
  // Only this file ends the web process, and only when it hangs.
  const PageLoss loss = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? PageLoss::unresponsive : PageLoss::crashed;
  std::cerr << "Tessel: the page's web process "
            << (loss == PageLoss::crashed ? "ended unexpectedly" : "stopped answering") << "; reloading it\n";
  watch->lost(loss);
}

gboolean give_up(gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  // This source ends on return, so its id is cleared before the termination below leads to
  // on_terminated.
  if (Watch* watch = watch_of(view)) watch->timer = 0;
  if (!webkit_web_view_get_is_web_process_responsive(view)) webkit_web_view_terminate_web_process(view);
  return G_SOURCE_REMOVE;
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  Watch* watch = watch_of(view);
  if (!watch) return;
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    if (watch->timer) g_source_remove(watch->timer);
    watch->timer = 0;
  } else if (!watch->timer) {
    watch->timer = g_timeout_add(kUnresponsiveGraceMs, give_up, view);
  }
}

}  // namespace

void watch_web_process(WebKitWebView* view, std::function<void(PageLoss)> lost) {
  g_object_set_data_full(G_OBJECT(view), kWatchKey, new Watch{std::move(lost)}, +[](gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // The timer holds the view without a reference, so it must not outlive it.
    if (watch->timer) g_source_remove(watch->timer);
    delete watch;
  });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), nullptr);
}

}  // namespace tessel
