#pragma once
// Choosing the loopback port at start-up. The random source and the bind tests are
// parameters so that the choice can be exercised without touching real sockets.
#include <cstdint>
#include <functional>
#include <optional>

namespace tessel {

enum class Transport { tcp, udp };
enum class Family { ipv6, ipv4 };

struct PortEnvironment {
  // A uniformly random 32-bit value.
  std::function<std::uint32_t()> random;
  // Binds the any-address of the family at the port and closes the socket at once.
  std::function<bool(Transport, Family, std::uint16_t)> can_bind;
  // Binds TCP on the any-address of the family at port 0 and reports what the system assigned.
  std::function<std::optional<std::uint16_t>(Family)> system_assigned;
};

inline constexpr std::uint16_t kFallbackPort = 11824;

// Uniform draw from 15000..24999 by rejection on the 64-bit product of a 32-bit value.
std::uint16_t draw_candidate(const std::function<std::uint32_t()>& random);

std::uint16_t choose_port(const PortEnvironment& env);

// Real sockets and the system's random source.
PortEnvironment system_port_environment();

}  // namespace tessel
