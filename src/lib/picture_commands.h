#pragma once
// The page stores a pasted or dropped picture beside its saved document.
#include "lib/command_router.h"
#include "lib/shell.h"

namespace tessel {

void add_picture_commands(CommandRouter& router, Shell& shell);

}  // namespace tessel
