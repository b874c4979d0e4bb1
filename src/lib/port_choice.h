#pragma once
// Which loopback ports the page server tries at start-up, in order. Nothing here touches a
// socket: a port is taken only by binding it for good (the server does that), never by a
// test bind that is closed again, which would leave the port to whoever binds it next.
#include <cstdint>
#include <functional>
#include <vector>

namespace tessel {

// Random candidates drawn first, then as many tries at a port the system picks.
inline constexpr int kRandomPortTries = 10;
inline constexpr int kSystemPortTries = 10;

// Uniform draw from 15000..24999 by rejection on the 64-bit product of a 32-bit value.
std::uint16_t draw_candidate(const std::function<std::uint32_t()>& random);

// kRandomPortTries drawn candidates, then kSystemPortTries zeros (0: the system picks).
std::vector<std::uint16_t> port_candidates(const std::function<std::uint32_t()>& random);

// The system's random source.
std::uint32_t system_random();

}  // namespace tessel
