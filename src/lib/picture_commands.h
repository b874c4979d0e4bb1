#pragma once
// The page stores a pasted or dropped picture beside its saved document.
#include <memory>

#include "lib/command_router.h"
#include "lib/opened_files.h"
#include "lib/shell.h"

namespace tessel {

// `opened` names the folder each window's document was opened from, which pictures must go to.
void add_picture_commands(CommandRouter& router, Shell& shell, std::shared_ptr<const OpenedFiles> opened);

}  // namespace tessel
