#pragma once
// The page's side of the drafts journal: it hands over its Markdown while it has unsaved
// changes, and says when they are gone (saved, or the document replaced).
#include "lib/command_router.h"
#include "lib/drafts.h"

namespace tessel {

void add_draft_commands(CommandRouter& router, WindowDrafts& drafts);

}  // namespace tessel
