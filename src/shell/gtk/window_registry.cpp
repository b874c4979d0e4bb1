#include "shell/gtk/window_registry.h"

#include "shell/gtk/page_channel.h"

namespace tessel {

WindowRegistry::~WindowRegistry() {
  if (prepared_) drop_waiting_calls(*prepared_);
  if (prepared_ && prepared_->view) g_object_unref(prepared_->view);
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
    return removed;
  }
  return nullptr;
}

std::unique_ptr<DocumentWindow> WindowRegistry::take_prepared(const std::string& url) {
  if (!prepared_ || prepared_->prepared_url != url) return nullptr;
  return std::move(prepared_);
}

}  // namespace tessel
