#pragma once
// While a window's web process does not answer, the window says so and takes no keys: keys
// would only wait in WebKit's queue, which is thrown away if the process has to be ended.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tessel {

// The widget to put in the window in the view's place: the view with the notice over it.
GtkWidget* with_frozen_notice(WebKitWebView* view);

}  // namespace tessel
