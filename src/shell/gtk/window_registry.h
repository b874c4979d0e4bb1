#pragma once
// The document windows the shell shows, in the order they were created, and the one page
// started before its window (the first launch's, built while the window is).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/document_window.h"

namespace tessel {

class WindowRegistry {
 public:
  WindowRegistry() = default;
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;
  // Disconnects every window and destroys the GTK windows: the windows' signals carry pointers
  // to what is freed here, and GTK would keep the windows (and call them) for as long as the
  // application lives.
  ~WindowRegistry();

  const std::vector<std::unique_ptr<DocumentWindow>>& shown() const { return windows_; }
  bool empty() const { return windows_.empty(); }
  std::vector<std::string> labels() const;
  DocumentWindow* find(const std::string& label) const;
  DocumentWindow* with_view(WebKitWebView* view) const;
  // The window with the keyboard focus, if one has it.
  DocumentWindow* focused() const;
  // A view of another window (or the prepared page) for `window`'s view to share its web process.
  WebKitWebView* view_to_share(const DocumentWindow& window) const;

  DocumentWindow& add(std::unique_ptr<DocumentWindow> window);
  // Takes the window of `gtk_window` out, its signals disconnected; null when it is none of ours.
  std::unique_ptr<DocumentWindow> remove(GtkWindow* gtk_window);

  // The page started before its window: held until a window for `url` takes it.
  DocumentWindow* prepared() const { return prepared_.get(); }
  void hold_prepared(std::unique_ptr<DocumentWindow> window) { prepared_ = std::move(window); }
  std::unique_ptr<DocumentWindow> take_prepared(const std::string& url);

 private:
  std::vector<std::unique_ptr<DocumentWindow>> windows_;  // in creation order
  std::unique_ptr<DocumentWindow> prepared_;              // a page started before its window
};

}  // namespace tessel
