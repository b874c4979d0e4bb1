#include "lib/launch_events.h"

#include <cctype>
#include <iostream>

namespace tessel {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces each maximal invalid UTF-8 sequence with U+FFFD.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    unsigned min = 0, code = 0;
    if (b < 0x80) length = 1, code = b;
    else if (b >= 0xC2 && b <= 0xDF) length = 2, code = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) length = 3, code = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) length = 4, code = b & 0x07, min = 0x10000;
    bool ok = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      ok = (c & 0xC0) == 0x80;
      code = (code << 6) | (c & 0x3F);
    }
    ok = ok && code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (ok) {
      out.append(bytes, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> file_uri_to_path(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
  std::string rest = uri.substr(scheme.size());
  // Only local files: an empty authority or "localhost".
  if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string bytes;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      bytes += rest[i];
    }
  }
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  return valid_utf8(bytes);
}

void LaunchEvents::ready() {
  if (!shell_.window_labels().empty()) return;
  const WindowInit::Kind kind = first_window_kind(support_dir_);
  const auto created = create_window(shell_, state_, WindowInit{kind, std::nullopt});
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
