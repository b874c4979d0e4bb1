/*
 * Builds a proxy choice from variables looked up through the caller's function. Proxies are
 * gathered first, then the no_proxy list is split at commas, and loopback is added last; either of
 * the first two steps can end with no choice.
 */
#include "lib/environment_proxies.h"

#include <algorithm>
#include <tuple>

namespace tessel {

namespace {

// The lower-case name first, as curl and GLib read them; an empty value names nothing.
std::string variable(const EnvLookup& env, const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    // A lower-case variable set to "" does not hide a filled upper-case one.
    if (const auto value = env(name); value && !value->empty()) return *value;
  }
  return "";
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<ProxyChoice> environment_proxies(const EnvLookup& env) {
  ProxyChoice choice;
  choice.default_proxy = variable(env, "all_proxy", "ALL_PROXY");
  for (const auto& [scheme, lower, upper] : {std::tuple{"http", "http_proxy", "HTTP_PROXY"},
                                             std::tuple{"https", "https_proxy", "HTTPS_PROXY"}}) {
    const std::string proxy = variable(env, lower, upper);
    if (!proxy.empty()) choice.schemes.emplace_back(scheme, proxy);
  }
  // With no proxy named, no_proxy has no effect.
  if (choice.default_proxy.empty() && choice.schemes.empty()) return std::nullopt;

  const std::string exempt = variable(env, "no_proxy", "NO_PROXY");
  std::size_t start = 0;
  // The bound is inclusive so the last entry is read: for "a, b" start goes 0, 2, 5 and stops past
  // size 4.
  while (start <= exempt.size()) {
    const std::size_t comma = std::min(exempt.find(',', start), exempt.size());
    const std::string host = trimmed(exempt.substr(start, comma - start));
    // One "*" entry drops the proxies and hosts gathered so far.
    if (host == "*") return std::nullopt;
    if (!host.empty()) choice.direct.push_back(host);
    start = comma + 1;
  }
  for (const char* loopback : {"localhost", "127.0.0.0/8", "::1"}) {
    if (std::find(choice.direct.begin(), choice.direct.end(), loopback) == choice.direct.end())
      choice.direct.emplace_back(loopback);
  }
  return choice;
}

}  // namespace tessel
