#pragma once
// The loopback HTTP server that hands the embedded page to the windows' web views.
// It listens on 127.0.0.1 and ::1 only (never on an address other machines can reach),
// answers GET and HEAD from the AssetStore and never opens a file. It holds one port on
// both addresses or none at all: a port whose other address someone else holds would let
// them answer part of the page's requests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/asset_store.h"
#include "shell/page_proof.h"

namespace tessel {

// Sent with every answer. The page holds file-system powers and shows untrusted documents,
// so it may run only its own script and talk only to its own origin. It may read the pictures
// it shows, to carry them into an export, and its own `blob:` addresses: a picture from the
// system clipboard arrives as one.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'none'; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; img-src * data: blob: tessel-picture:; "
    "media-src * data: blob:; frame-src http: https:; connect-src 'self' blob: tessel-picture:; form-action 'none'";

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
  // `ports` are tried in order until one binds on every loopback address; 0 lets the
  // system choose one (on 127.0.0.1, then asked of ::1 too).
  PageServer(AssetStore assets, std::vector<std::uint16_t> ports, PageServerTimeouts timeouts = {});
  PageServer(AssetStore assets, std::uint16_t port, PageServerTimeouts timeouts = {})
      : PageServer(std::move(assets), std::vector<std::uint16_t>{port}, timeouts) {}
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Binds each loopback address at the first port that all of them take, and serves each
  // on a thread of its own. ::1 is left out only where the system has no IPv6 loopback.
  // False when no port could be held on every address: nothing stays bound then, and
  // failure() says why.
  bool start();
  std::string failure() const { return failure_; }
  // Closes the listening sockets and joins the threads. Safe to call more than once.
  void stop();

  std::uint16_t port() const { return port_; }
  // The challenges and proofs by which the host knows this server's answers.
  PageProofs& proofs() { return proofs_; }
  // The addresses actually listening ("127.0.0.1", "::1").
  std::vector<std::string> listening_addresses() const;

 private:
  struct Listener;
  std::unique_ptr<Listener> make_listener(const char* address);

  AssetStore assets_;
  std::vector<std::uint16_t> ports_;
  std::uint16_t port_ = 0;
  std::string failure_;
  PageProofs proofs_;
  PageServerTimeouts timeouts_;
  std::vector<std::unique_ptr<Listener>> listeners_;
};

}  // namespace tessel
