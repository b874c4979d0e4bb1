#include "shell/gtk/logout_inhibit.h"

namespace tessel {

void LogoutInhibitor::update(int edited_count, GtkWindow* window) {
  if (edited_count > 0 && !inhibiting_) {
    inhibiting_ = true;
    // 0 when no session manager answers; nothing more can be done then (a logout ends the
    // app with SIGTERM, and the drafts keep the work).
    cookie_ = gtk_application_inhibit(app_, window, GTK_APPLICATION_INHIBIT_LOGOUT,
                                      "Some documents have unsaved changes");
  } else if (edited_count == 0 && inhibiting_) {
    inhibiting_ = false;
    if (cookie_) gtk_application_uninhibit(app_, cookie_);
    cookie_ = 0;
  }
}

}  // namespace tessel
