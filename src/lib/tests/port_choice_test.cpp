#include "lib/port_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel {
namespace {

// The candidate for a random value r is 15000 + floor(r * 10000 / 2^32).
TEST(PortChoice, DrawIsUniformOverTheRangeAndRejectsTheBiasedTail) {
  struct Case { std::vector<std::uint32_t> randoms; std::uint16_t expected; };
  const std::vector<Case> cases = {
      {{0}, 15000},
      {{0xFFFFFFFFu / 2}, 19999},
      {{429497}, 15001},            // 429497 * 10000 = 4294970000 → high word 1
      {{4294967295u}, 24999},
      {{429496, 429497}, 15001},   // 429496 * 10000 is exactly the threshold: rejected
  };
  for (const auto& c : cases) {
    std::size_t next = 0;
    const auto random = [&] { return c.randoms.at(next++); };
    EXPECT_EQ(draw_candidate(random), c.expected) << c.randoms.front();
  }
  std::uint32_t r = 0;
  for (int i = 0; i < 2000; ++i) {
    r = r * 1664525u + 1013904223u;
    const auto port = draw_candidate([&] { return r; });
    ASSERT_GE(port, 15000);
    ASSERT_LE(port, 24999);
  }
}

TEST(PortChoice, TenDrawnCandidatesThenTenChosenByTheSystemAndNoFixedPort) {
  std::uint32_t r = 0;
  std::vector<std::uint32_t> served;
  const auto ports = port_candidates([&] {
    r += 429497;  // each value a step of one port further
    served.push_back(r);
    return r;
  });
  ASSERT_EQ(ports.size(), static_cast<std::size_t>(kRandomPortTries + kSystemPortTries));
  for (int i = 0; i < kRandomPortTries; ++i) EXPECT_EQ(ports[i], 15001 + i) << i;
  for (int i = kRandomPortTries; i < kRandomPortTries + kSystemPortTries; ++i) EXPECT_EQ(ports[i], 0) << i;
  EXPECT_EQ(served.size(), static_cast<std::size_t>(kRandomPortTries));
}

}  // namespace
}  // namespace tessel
