/*
 * Turns the proxies found in the environment into custom WebKit settings: a default proxy, one per
 * scheme, and the hosts reached without any.
 */
#include "shell/gtk/direct_page_server.h"

#include <vector>

#include "lib/environment_proxies.h"

namespace tessel {

void reach_page_server_directly(WebKitNetworkSession* session, const EnvLookup& env) {
  const auto choice = environment_proxies(env);
  if (!choice) return;
  // Borrows its strings from `choice`, which must stay alive until the settings are built; WebKit
  // expects the list to end in null.
  std::vector<const char*> direct;
  for (const auto& host : choice->direct) direct.push_back(host.c_str());
  direct.push_back(nullptr);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(
      choice->default_proxy.empty() ? nullptr : choice->default_proxy.c_str(), direct.data());
  for (const auto& [scheme, proxy] : choice->schemes)
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme.c_str(), proxy.c_str());
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace tessel
