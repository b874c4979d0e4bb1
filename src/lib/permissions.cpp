#include "lib/permissions.h"

#include <algorithm>

#include "lib/config.h"
#include "lib/protocol.h"

namespace tessel {

bool Capability::grants(std::string_view permission) const {
  return std::any_of(protocol::kCommands.begin(), protocol::kCommands.end(),
                     [permission](const protocol::CommandSpec& command) { return command.permission == permission; });
}

bool Capability::covers(std::string_view page_uri) const {
  // Exactly the origin, or the origin followed by a path, query or fragment: never a longer
  // port ("…:1234" vs "…:12345") or a user-info trick ("http://127.0.0.1:1234@evil").
  if (page_uri.substr(0, remote_origin.size()) != remote_origin) return false;
  if (page_uri.size() == remote_origin.size()) return true;
  const char next = page_uri[remote_origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string loopback_origin(std::uint16_t port) {
  return "http://" + std::string(config::kHostName) + ":" + std::to_string(port);
}

Capability localhost_capability(std::uint16_t port) { return {loopback_origin(port)}; }

}  // namespace tessel
