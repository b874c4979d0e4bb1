/*
 * Decides which window, if any, answers a first activation, a list of files or a repeated launch.
 * File URIs are first decoded to local paths, and those that yield none are skipped. Failures to
 * open a window are only written to the error stream, so one bad file does not stop the files
 * after it.
 */
#include "lib/launch_events.h"

#include <iostream>

#include "lib/ascii.h"
#include "lib/utf8.h"

namespace tessel {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> file_uri_to_path(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (ascii_lower(std::string_view(uri).substr(0, scheme.size())) != scheme) return std::nullopt;
  std::string rest = uri.substr(scheme.size());
  // Only local files: an empty authority or "localhost".
  if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  // Cut before decoding, so an escaped "?" stays in the name: "/a%3Fb?x" becomes "/a?b".
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string bytes;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape is kept literally.
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      bytes += rest[i];
    }
  }
  // "%00" decodes to a NUL, which would end the path early in system calls.
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  return replace_invalid_utf8(bytes);
}

void LaunchEvents::ready() {
  // Windows may already exist, for instance from files_opened; then no initial one is added.
  if (!shell_.window_labels().empty()) return;
  const WindowInit::Kind kind = first_window_kind(support_dir_);
  const auto created = create_window(shell_, state_, WindowInit{kind, std::nullopt, std::nullopt, {}});
  if (!created) std::cerr << "Tessel: failed to create initial window: " << created.error() << '\n';
}

void LaunchEvents::files_opened(const std::vector<std::string>& uris) {
  for (const auto& uri : uris) {
    const auto path = file_uri_to_path(uri);
    if (!path) continue;
    const auto created = open_or_present(shell_, state_, WindowInit::file(*path));
    if (!created) std::cerr << "Tessel: failed to open file window: " << created.error() << '\n';
  }
}

void LaunchEvents::reopen() {
  for (const auto& label : shell_.window_labels()) {
    if (shell_.is_visible(label)) {
      shell_.present(label);
      return;
    }
  }
  const auto created = create_window(shell_, state_, WindowInit::blank());
  if (!created) std::cerr << "Tessel: failed to reopen window: " << created.error() << '\n';
}

}  // namespace tessel
