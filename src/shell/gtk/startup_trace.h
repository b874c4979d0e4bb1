#pragma once
// Start-up steps on GLib's monotonic clock, on standard error under `G_MESSAGES_DEBUG=Tessel`
// (bench/start-timeline.mjs lines them up with the page's timing). Silent otherwise.
#include <glib.h>

#include <cstdio>

namespace tessel {

inline void trace_startup(const char* step) {
  if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, "Tessel")) return;
  std::fprintf(stderr, "Tessel: start-up: %s at %" G_GINT64_FORMAT "\n", step, g_get_monotonic_time());
}

}  // namespace tessel
