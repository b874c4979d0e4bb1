/*
 * Builds the start-up port list: evenly spread random candidates first, then zeros.
 */
#include "lib/port_choice.h"

#include <random>

namespace tessel {

std::uint16_t draw_candidate(const std::function<std::uint32_t()>& random) {
  constexpr std::uint64_t range = 10000;
  constexpr std::uint64_t two32 = std::uint64_t{1} << 32;
  // 2^32 % 10000 is 7296, so the threshold is 4294960000, a multiple of 10000. Each port then
  // keeps 429496 accepted values; without the redraw some ports would come up more often.
  constexpr std::uint64_t threshold = two32 - (two32 % range);
  for (;;) {
    const std::uint64_t product = std::uint64_t{random()} * range;
    if ((product & 0xffffffffu) < threshold) return static_cast<std::uint16_t>(15000 + (product >> 32));
  }
}

std::vector<std::uint16_t> port_candidates(const std::function<std::uint32_t()>& random) {
  std::vector<std::uint16_t> ports;
  for (int i = 0; i < kRandomPortTries; ++i) ports.push_back(draw_candidate(random));
  ports.insert(ports.end(), kSystemPortTries, 0);
  return ports;
}

std::uint32_t system_random() {
  static std::random_device device;
  return static_cast<std::uint32_t>(device());
}

}  // namespace tessel
