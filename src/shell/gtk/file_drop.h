#pragma once
// Files dropped onto a window from another program: text files (Markdown or any other) open,
// each in its own window through the usual open path; pictures alone go to the page, which
// inserts them where they were dropped. WebKit would take such a drop as the files' addresses
// in text.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tessel {

struct DroppedPicture {
  std::string name;
  std::string data_url;
};

struct FileDropHandlers {
  std::function<void(const std::vector<std::string>& uris)> open;
  // At (x, y) in the widget's coordinates.
  std::function<void(const std::vector<DroppedPicture>& pictures, double x, double y)> insert_pictures;
};

void accept_file_drops(GtkWidget* widget, FileDropHandlers handlers);

}  // namespace tessel
