#include "shell/gtk/session_end.h"

#include <glib-unix.h>

#include <csignal>
#include <map>

namespace tessel {

namespace {

// Long enough for a page to serialise a large document; a hung page is not waited for longer.
constexpr gint64 kHandOverDeadlineUs = 2 * G_USEC_PER_SEC;

struct SignalQuit {
  GtkShell& shell;
  UnsavedWork& unsaved;
  WindowDrafts& drafts;
  std::function<void()> quitting;
  bool started = false;
  bool finished = false;
  gint64 deadline = 0;
  std::map<std::string, unsigned> awaited;  // window label → hand-overs seen before asking
};

void finish(SignalQuit& quit) {
  if (quit.finished) return;
  quit.finished = true;
  quit.drafts.flush();
  quit.quitting();
  quit.shell.exit(0);
}

gboolean poll_hand_over(gpointer data) {
  auto& quit = *static_cast<SignalQuit*>(data);
  bool all_in = true;
  for (const auto& [label, before] : quit.awaited)
    if (quit.drafts.saves(label) == before && quit.unsaved.is_edited(label)) all_in = false;
  if (!all_in && g_get_monotonic_time() < quit.deadline) return G_SOURCE_CONTINUE;
  finish(quit);
  return G_SOURCE_REMOVE;
}

gboolean on_signal(gpointer data) {
  auto& quit = *static_cast<SignalQuit*>(data);
  if (quit.started) {
    finish(quit);  // asked twice: what is on disk is kept
    return G_SOURCE_CONTINUE;
  }
  quit.started = true;
  quit.deadline = g_get_monotonic_time() + kHandOverDeadlineUs;
  for (const auto& label : quit.shell.window_labels()) {
    if (!quit.unsaved.is_edited(label)) continue;
    const unsigned before = quit.drafts.saves(label);
    // A page that does not listen (still starting) has nothing newer than its draft.
    if (quit.shell.emit_to(label, protocol::event::flush_draft, "null")) quit.awaited[label] = before;
  }
  g_timeout_add(20, poll_hand_over, &quit);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void quit_on_signals(GtkShell& shell, UnsavedWork& unsaved, WindowDrafts& drafts, std::function<void()> quitting) {
  // Lives as long as the process: signals may arrive until the very end.
  auto* quit = new SignalQuit{shell, unsaved, drafts, std::move(quitting), false, false, 0, {}};
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, quit);
}

}  // namespace tessel
