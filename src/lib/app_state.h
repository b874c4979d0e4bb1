#pragma once
// The host's shared record and the window-init record that travels beside each new window.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "lib/open_documents.h"
#include "lib/taken_keys.h"

namespace tessel {

struct WindowInit {
  enum class Kind { file, welcome, blank, recovered };
  Kind kind = Kind::blank;
  std::optional<std::string> path;  // for Kind::file, and Kind::recovered when it had a file
  // Kind::recovered: the unsaved Markdown (none: the file as it is on disk), and why
  // ("crashed", "unresponsive", "left-behind").
  std::optional<std::string> markdown;
  std::string reason;
  // Kind::recovered with a draft: its file changed on disk since the draft began.
  bool file_changed = false;
  // Kind::recovered: a draft left behind that is too large to open, kept at this file.
  std::string draft_too_large{};
  // Kind::recovered after a lost page: keys handed to it that its draft does not hold, and its
  // caret in that draft (with the text before it, to know the place again).
  UntakenKeys untaken{};
  TakenKeys taken{};

  static WindowInit file(std::string path) { return {Kind::file, std::move(path), std::nullopt, {}}; }
  static WindowInit welcome() { return {Kind::welcome, std::nullopt, std::nullopt, {}}; }
  static WindowInit blank() { return {Kind::blank, std::nullopt, std::nullopt, {}}; }
  static WindowInit recovered(std::optional<std::string> path, std::optional<std::string> markdown,
                              std::string reason) {
    return {Kind::recovered, std::move(path), std::move(markdown), std::move(reason)};
  }

  // {"kind": ..., "path": ...}: both keys always, in that order; a recovered window's record
  // adds "markdown" and "reason", then "file_changed", "draft_too_large" and "untaken_keys"
  // ({"text", "other", "caret", "before"}) when they apply.
  std::string to_json() const;
  bool operator==(const WindowInit&) const = default;
};

const char* kind_name(WindowInit::Kind kind);

// Main thread only, like every command handler.
class AppState {
 public:
  explicit AppState(std::uint16_t port) : port_(port) {}

  std::uint16_t port() const { return port_; }

  // Window numbers count up from 0; a number is consumed even if its window then fails to appear.
  std::uint32_t next_window_number() { return window_counter_++; }

  void store_init(const std::string& label, WindowInit init);
  std::optional<WindowInit> take_init(const std::string& label);
  bool has_pending_init(const std::string& label);

  // The file a window was made for or last showed, known before its page says so.
  void set_window_file(const std::string& label, const std::string& path);
  std::string window_file(const std::string& label) const;

  OpenDocuments documents;

 private:
  std::map<std::string, WindowInit> pending_inits_;
  std::map<std::string, std::string> window_files_;
  std::uint32_t window_counter_ = 0;
  const std::uint16_t port_;
};

}  // namespace tessel
