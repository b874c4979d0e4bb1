// Kept apart: Xlib's headers define macros (Status, None, …) that clash with other code.
#include "shell/gtk/x11_position.h"

#include <gdk/x11/gdkx.h>

#include <utility>

namespace tessel {

namespace {

void on_realize(GtkWidget* widget, gpointer data) {
  const auto* position = static_cast<const std::pair<int, int>*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  // On a display other than X11 the handler leaves here, before any Xlib call.
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  XMoveWindow(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface),
              position->first, position->second);
}

}  // namespace

void place_when_realized(GtkWindow* window, int x, int y) {
  // The pair is on the heap because the signal fires after this function has returned; the
  // closure's destroy callback frees it. A window already realized is not moved until it is
  // realized again.
  g_signal_connect_data(window, "realize", G_CALLBACK(on_realize), new std::pair<int, int>(x, y),
                        [](gpointer data, GClosure*) { delete static_cast<std::pair<int, int>*>(data); },
                        G_CONNECT_AFTER);
}

}  // namespace tessel
