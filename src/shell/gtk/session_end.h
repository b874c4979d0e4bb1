#pragma once
// SIGTERM, SIGINT and SIGHUP (logout, shutdown, `kill`): every window with unsaved changes
// hands over its newest Markdown (briefly waited for), the drafts reach the disk, and the
// app quits without a question: the work is kept for the next launch.
#include <functional>

#include "lib/drafts.h"
#include "lib/unsaved_work.h"
#include "shell/gtk/gtk_shell.h"

namespace tessel {

// `quitting()` runs once the drafts are on disk, just before the app quits.
void quit_on_signals(GtkShell& shell, UnsavedWork& unsaved, WindowDrafts& drafts, std::function<void()> quitting);

}  // namespace tessel
