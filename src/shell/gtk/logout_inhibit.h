#pragma once
// While any document holds unsaved changes, the session is asked not to log out.
#include <gtk/gtk.h>

namespace tessel {

class LogoutInhibitor {
 public:
  explicit LogoutInhibitor(GtkApplication* app) : app_(app) {}
  // `window`: the one the session manager may show with the reason.
  void update(int edited_count, GtkWindow* window);

 private:
  GtkApplication* app_;
  guint cookie_ = 0;
  bool inhibiting_ = false;
};

}  // namespace tessel
