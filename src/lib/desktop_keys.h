#pragma once
// Keys of a Linux desktop editor beyond the one shortcut each menu item shows.
#include <string>
#include <vector>

namespace tessel {

// Further GTK accelerators for a menu command: Ctrl++ and the keypad's + and - for zoom.
std::vector<std::string> extra_accelerators(const std::string& id);

// Commands whose keys the page handles itself, in order with the key presses before them:
// an application accelerator would overtake typing still on its way to the page, and a save
// would miss the last characters. The menu shows their keys without taking them.
bool key_left_to_page(const std::string& id);

}  // namespace tessel
