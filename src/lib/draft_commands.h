#pragma once
// The page's side of the drafts journal: it hands over its Markdown while it has unsaved
// changes, and says when they are gone (saved, or the document replaced).
#include <functional>
#include <string>

#include "lib/command_router.h"
#include "lib/drafts.h"
#include "lib/shell.h"
#include "lib/taken_keys.h"

namespace tessel {

// `cleared` hears of a window whose draft went (its changes saved or given up); `taken`, when
// given, keeps what each page says it had taken of its keys with each draft.
void add_draft_commands(CommandRouter& router, WindowDrafts& drafts,
                        std::function<void(const std::string& label)> cleared = {}, KeysTaken* taken = nullptr);

// A window whose draft could not be written hears of it ("draft-failed", the failure), once
// until one is written again: its unsaved changes are then only in the window.
void tell_windows_of_failed_drafts(WindowDrafts& drafts, Shell& shell);

}  // namespace tessel
