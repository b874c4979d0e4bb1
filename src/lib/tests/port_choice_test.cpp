#include "lib/port_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace tessel {
namespace {

// Random values served in order; binds refused for the listed (transport, family, port).
struct ScriptedEnvironment {
  explicit ScriptedEnvironment(std::vector<std::uint32_t> values) : randoms(std::move(values)) {}
  std::vector<std::uint32_t> randoms;
  std::size_t next = 0;
  std::set<std::tuple<Transport, Family, std::uint16_t>> taken;
  std::vector<std::optional<std::uint16_t>> assigned;  // per system_assigned call
  std::size_t next_assigned = 0;
  int system_calls = 0;

  PortEnvironment make() {
    return {[this] { return randoms.at(next++ % randoms.size()); },
            [this](Transport t, Family f, std::uint16_t p) { return !taken.count({t, f, p}); },
            [this](Family) -> std::optional<std::uint16_t> {
              ++system_calls;
              if (assigned.empty()) return std::nullopt;
              return assigned.at(next_assigned++ % assigned.size());
            }};
  }
};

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

TEST(PortChoice, CandidateTakenForAnyOfTheFourBindsIsRejected) {
  const std::uint32_t first = 0;        // → 15000
  const std::uint32_t second = 429497;  // → 15001
  for (const auto transport : {Transport::tcp, Transport::udp}) {
    for (const auto family : {Family::ipv6, Family::ipv4}) {
      ScriptedEnvironment env({first, second});
      env.taken.insert({transport, family, 15000});
      EXPECT_EQ(choose_port(env.make()), 15001);
    }
  }
}

TEST(PortChoice, FallsBackToSystemPortCheckedForUdpThenToFixedPort) {
  ScriptedEnvironment busy({0});
  busy.taken.insert({Transport::udp, Family::ipv4, 15000});
  busy.assigned = {40001, 40002};
  busy.taken.insert({Transport::udp, Family::ipv6, 40001});
  EXPECT_EQ(choose_port(busy.make()), 40002);

  ScriptedEnvironment none({0});
  none.taken.insert({Transport::tcp, Family::ipv6, 15000});
  EXPECT_EQ(choose_port(none.make()), kFallbackPort);
  EXPECT_EQ(none.system_calls, 20);  // ten attempts, IPv6 then IPv4 each time

  ScriptedEnvironment udp_taken({0});
  udp_taken.taken.insert({Transport::udp, Family::ipv6, 15000});
  udp_taken.assigned = {40003};
  udp_taken.taken.insert({Transport::udp, Family::ipv4, 40003});
  EXPECT_EQ(choose_port(udp_taken.make()), kFallbackPort);
}

TEST(PortChoice, SystemEnvironmentFindsAPortThatIsReallyFree) {
  const auto env = system_port_environment();
  const auto port = choose_port(env);
  EXPECT_TRUE(env.can_bind(Transport::tcp, Family::ipv4, port));
}

}  // namespace
}  // namespace tessel
