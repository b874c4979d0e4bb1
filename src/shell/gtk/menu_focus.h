#pragma once
// A menu of the menubar, once closed (an item chosen, Escape, a click elsewhere), gives the keys
// back to the page: GTK leaves them on the menubar's title, where typing goes nowhere.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tessel {

void return_focus_after_menus(GtkWindow* window, WebKitWebView* view);

}  // namespace tessel
