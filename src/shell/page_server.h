#pragma once
// The loopback HTTP server that hands the embedded page to the windows' web views.
// It listens on 127.0.0.1 and ::1 only (never on an address other machines can reach),
// answers GET and HEAD from the AssetStore and never opens a file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/asset_store.h"

namespace tessel {

// Sent with every answer. The page holds file-system powers and shows untrusted documents,
// so it may run only its own script and talk only to its own origin. It may read its own
// `blob:` addresses: a picture from the system clipboard arrives as one.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'none'; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; img-src * data: blob: tessel-picture:; "
    "media-src * data: blob:; frame-src http: https:; connect-src 'self' blob:; form-action 'none'";

struct PageServerTimeouts {
  // Each request must have arrived and been answered within this long of its first byte (of
  // the connection, for the first request), however slowly its client sends or reads: a
  // client that stalls or drips holds a worker for this long at most.
  int request_seconds = 5;
  // An open connection waits this long for its next request.
  int keep_alive_seconds = 3;
};

class PageServer {
 public:
  // Port 0 lets the system choose one port, then used for both addresses.
  PageServer(AssetStore assets, std::uint16_t port, PageServerTimeouts timeouts = {});
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Binds each loopback address and serves it on a thread of its own. True when at least
  // one address is listening; each address that fails is reported on stderr.
  bool start();
  // Closes the listening sockets and joins the threads. Safe to call more than once.
  void stop();

  std::uint16_t port() const { return port_; }
  // The addresses actually listening ("127.0.0.1", "::1").
  std::vector<std::string> listening_addresses() const;

 private:
  struct Listener;

  AssetStore assets_;
  std::uint16_t port_;
  PageServerTimeouts timeouts_;
  std::vector<std::unique_ptr<Listener>> listeners_;
};

}  // namespace tessel
