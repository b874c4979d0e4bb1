#pragma once
// What a page may call. Every window's page holds the permissions the protocol table gives
// its commands, and no other; the loopback origin with this run's port is the only remote
// origin that holds them.
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// "http://127.0.0.1:{port}": the page server's address, the one origin the pages come from.
std::string loopback_origin(std::uint16_t port);

struct Capability {
  std::string remote_origin;  // loopback_origin(port)

  // True for a permission the protocol table gives one of its commands.
  bool grants(std::string_view permission) const;
  // True when a page at `page_uri` lies within the remote origin.
  bool covers(std::string_view page_uri) const;
};

Capability localhost_capability(std::uint16_t port);

}  // namespace tessel
