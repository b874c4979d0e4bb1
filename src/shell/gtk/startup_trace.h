#pragma once
// Start-up steps on GLib's monotonic clock, for `G_MESSAGES_DEBUG=Tessel` (bench/start-timeline.mjs
// reads them). Silent otherwise.
#include <glib.h>

namespace tessel {

inline void trace_startup(const char* step) {
  g_log("Tessel", G_LOG_LEVEL_DEBUG, "start-up: %s at %" G_GINT64_FORMAT, step, g_get_monotonic_time());
}

}  // namespace tessel
