#pragma once
// Closing windows and quitting without losing unsaved work: ask first, and let "Save" run the
// page's own save, which closes its window only when the save succeeded.
#include <string>

#include "lib/shell.h"
#include "lib/unsaved_work.h"

namespace tessel {

// The menu command that asks a page to save its document and then close its window.
inline constexpr const char* kSaveAndClose = "saveAndClose";

// A window asks to close. True when it may close now; otherwise the question has been asked
// and its answer is carried out later.
bool may_close_now(Shell& shell, UnsavedWork& unsaved, const std::string& label);

// Quit: at once without edited documents; otherwise one question naming them all. "Save"
// closes the unedited windows and asks each edited page to save and close; the process ends
// with its last window, so a save that fails or is cancelled keeps its window and the process.
void quit_asking(Shell& shell, UnsavedWork& unsaved);

}  // namespace tessel
