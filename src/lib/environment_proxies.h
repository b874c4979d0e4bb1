#pragma once
// Proxies named in the environment (http_proxy and the like, as curl and GLib read them). The
// page server is ours and on loopback, so nothing may stand between it and the window: a
// proxy from the environment is otherwise asked even for 127.0.0.1 unless no_proxy names it,
// and the window would then be refused its own page. The proxies stay in use for everything
// else (embedded pages and pictures from the web).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/windows.h"

namespace tessel {

struct ProxyChoice {
  std::string default_proxy;                                  // all_proxy: empty for none
  std::vector<std::pair<std::string, std::string>> schemes;  // scheme → proxy
  std::vector<std::string> direct;                           // hosts reached without a proxy
};

// What the environment names, with loopback always reached directly; none when it names no
// proxy (the system's own settings then apply, and keep loopback direct by default) or when
// no_proxy is "*".
std::optional<ProxyChoice> environment_proxies(const EnvLookup& env);

}  // namespace tessel
