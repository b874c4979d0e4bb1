#include "shell/gtk/freed_memory.h"

#include <glib.h>
#include <malloc.h>

namespace tessel {

namespace {

// Long enough for the page's handling of an answer to free what it used on our side first.
constexpr guint kDelayMs = 1000;
guint pending = 0;

gboolean return_now(gpointer) {
  pending = 0;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void return_freed_memory_soon() {
  if (pending != 0) return;
  pending = g_timeout_add_full(G_PRIORITY_LOW, kDelayMs, return_now, nullptr, nullptr);
}

}  // namespace tessel
