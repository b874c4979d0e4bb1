#include "shell/gtk/window_registry.h"

#include "shell/gtk/page_channel.h"

namespace tessel {

namespace {

// Every handler that was given the window as its data: GTK's window, the view and its channel.
// The view may live on after its window (WebKit keeps it for a script still running in it), and
// a call arriving then must not reach the freed window.
void disconnect(DocumentWindow& window) {
  if (window.window) g_signal_handlers_disconnect_by_data(window.window, &window);
  if (window.view) {
    g_signal_handlers_disconnect_by_data(window.view, &window);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window.view), &window);
  }
}

}  // namespace

WindowRegistry::~WindowRegistry() {
  if (prepared_) {
    disconnect(*prepared_);
    drop_waiting_calls(*prepared_);
    if (prepared_->view) g_object_unref(prepared_->view);
  }
  for (const auto& window : windows_) {
    disconnect(*window);
    drop_waiting_calls(*window);
    gtk_window_destroy(window->window);
  }
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label);
  return labels;
}

DocumentWindow* WindowRegistry::find(const std::string& label) const {
  for (const auto& window : windows_)
    if (window->label == label) return window.get();
  return nullptr;
}

DocumentWindow* WindowRegistry::with_view(WebKitWebView* view) const {
  for (const auto& window : windows_)
    if (window->view == view) return window.get();
  return nullptr;
}

DocumentWindow* WindowRegistry::focused() const {
  for (const auto& window : windows_)
    if (gtk_window_is_active(window->window)) return window.get();
  return nullptr;
}

WebKitWebView* WindowRegistry::view_to_share(const DocumentWindow& window) const {
  for (const auto& other : windows_)
    if (other->view) return other->view;
  return prepared_ && prepared_.get() != &window ? prepared_->view : nullptr;
}

DocumentWindow& WindowRegistry::add(std::unique_ptr<DocumentWindow> window) {
  windows_.push_back(std::move(window));
  return *windows_.back();
}

std::unique_ptr<DocumentWindow> WindowRegistry::remove(GtkWindow* gtk_window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if ((*it)->window != gtk_window) continue;
    std::unique_ptr<DocumentWindow> removed = std::move(*it);
    windows_.erase(it);
    disconnect(*removed);
    drop_waiting_calls(*removed);
    return removed;
  }
  return nullptr;
}

std::unique_ptr<DocumentWindow> WindowRegistry::take_prepared(const std::string& url) {
  if (!prepared_ || prepared_->prepared_url != url) return nullptr;
  return std::move(prepared_);
}

}  // namespace tessel
