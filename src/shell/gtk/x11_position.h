#pragma once
#include <gtk/gtk.h>

namespace tessel {

// GTK 4 has no call to place a window; on X11 the window system still honours a position.
// Does nothing on other window systems.
void place_when_realized(GtkWindow* window, int x, int y);

}  // namespace tessel
