#pragma once
// Applies the environment's proxies to WebKit's network session with loopback left out, so
// the page server is reached directly (see lib/environment_proxies.h). Where the environment
// names no proxy, the session keeps the system's settings.
#include <webkit/webkit.h>

#include "lib/windows.h"

namespace tessel {

void reach_page_server_directly(WebKitNetworkSession* session, const EnvLookup& env);

}  // namespace tessel
