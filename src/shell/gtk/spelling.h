#pragma once
// WebKit's spell checker, in the languages of the user's locale.

namespace tessel {

// Switches spell checking on for every web view, with the languages of the environment's locale.
void enable_spell_checking();

}  // namespace tessel
