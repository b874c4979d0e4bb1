#pragma once
// What a page may call. Every window's page holds the same permissions; the
// loopback origin with this run's port is the only remote origin that holds them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr std::array<std::string_view, 19> kPagePermissions = {
    "core:default",
    "core:window:allow-set-title",
    "core:window:allow-start-dragging",
    "dialog:default",
    "opener:default",
    "opener:allow-open-url",
    "allow-read-file",
    "allow-write-file",
    "allow-rename-file",
    "allow-open-new-window",
    "allow-take-window-init",
    "allow-set-zoom",
    "allow-set-represented-file",
    "allow-set-document-edited",
    "allow-save-draft",
    "allow-edit-draft",
    "allow-clear-draft",
    "allow-close-window",
    "allow-save-picture",
};

// "allow-" and the command name with hyphens.
std::string command_permission(std::string_view command);

// "http://127.0.0.1:{port}": the page server's address, the one origin the pages come from.
std::string loopback_origin(std::uint16_t port);

struct Capability {
  std::string remote_origin;  // loopback_origin(port)

  bool grants(std::string_view permission) const;
  // True when a page at `page_uri` lies within the remote origin.
  bool covers(std::string_view page_uri) const;
};

Capability localhost_capability(std::uint16_t port);

}  // namespace tessel
