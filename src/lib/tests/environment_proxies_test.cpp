/*
 * Runs a table of fake environments through environment_proxies and compares the default proxy,
 * per-scheme proxies and direct hosts it returns, or the absence of a result. Variables come from
 * an in-memory map, so the process environment doesn't affect the cases.
 */
#include "lib/environment_proxies.h"

#include <gtest/gtest.h>

#include <map>

namespace tessel {
namespace {

EnvLookup environment(std::map<std::string, std::string> values) {
  // The closure owns the map, so it outlives the argument. A variable set to "" yields an engaged
  // empty string, while an unset one yields nullopt.
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

using Schemes = std::vector<std::pair<std::string, std::string>>;
using Hosts = std::vector<std::string>;

TEST(EnvironmentProxies, ProxiesStayForTheWebAndLoopbackIsAlwaysDirect) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<ProxyChoice> expected;
  };
  const Hosts loopback = {"localhost", "127.0.0.0/8", "::1"};
  const std::vector<Case> cases = {
      {"none named", {}, std::nullopt},
      {"empty values name none", {{"http_proxy", ""}, {"no_proxy", "a.example"}}, std::nullopt},
      {"http alone, no exemptions",
       {{"http_proxy", "http://proxy:3128/"}},
       ProxyChoice{"", Schemes{{"http", "http://proxy:3128/"}}, loopback}},
      {"lower case wins; upper case where lower is missing",
       {{"http_proxy", "http://lower:1/"}, {"HTTP_PROXY", "http://upper:1/"}, {"HTTPS_PROXY", "http://secure:2/"}},
       ProxyChoice{"", Schemes{{"http", "http://lower:1/"}, {"https", "http://secure:2/"}}, loopback}},
      {"all_proxy is the default; no_proxy entries kept, loopback not repeated",
       {{"ALL_PROXY", "socks5://s:1080"}, {"no_proxy", " .corp.example, 10.0.0.0/8 ,localhost,,"}},
       ProxyChoice{"socks5://s:1080", {}, Hosts{".corp.example", "10.0.0.0/8", "localhost", "127.0.0.0/8", "::1"}}},
      {"no_proxy of * means no proxy at all", {{"http_proxy", "http://p:1/"}, {"NO_PROXY", "*"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = environment_proxies(environment(c.env));
    // A mismatch ends the whole test, skipping later cases. Past this check both optionals agree,
    // so testing got alone also covers dereferencing c.expected.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->default_proxy, c.expected->default_proxy) << c.name;
    EXPECT_EQ(got->schemes, c.expected->schemes) << c.name;
    EXPECT_EQ(got->direct, c.expected->direct) << c.name;
  }
}

}  // namespace
}  // namespace tessel
