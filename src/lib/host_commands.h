#pragma once
// The commands the page may call.
#include "lib/app_state.h"
#include "lib/command_router.h"
#include "lib/shell.h"
#include "lib/unsaved_work.h"

namespace tessel {

void add_host_commands(CommandRouter& router, Shell& shell, AppState& state, UnsavedWork& unsaved);

}  // namespace tessel
