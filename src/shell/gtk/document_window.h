#pragma once
// One document window as the GTK shell keeps it: its GTK window, its web view and what the
// host told it. Private to the shell's own files.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

class GtkShell;

struct DocumentWindow {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string title;
  bool edited = false;
  bool discard_confirmed = false;
  std::string represented_file;
  std::set<std::string> listening;
  std::string prepared_url;  // set when the page started before its window did
  std::vector<std::pair<JSCValue*, WebKitScriptMessageReply*>> waiting;  // calls before the window
  bool lost_before_shown = false;  // the prepared page's web process ended or hung
};

}  // namespace tessel
