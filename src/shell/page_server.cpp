#include "shell/page_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <httplib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "lib/ascii.h"

namespace tessel {

namespace {

constexpr const char* kLoopbackAddresses[] = {"127.0.0.1", "::1"};

// Worker threads per address: a window loads its page over a handful of connections, so a
// few stalled clients (each held for one request deadline at most) still leave it plenty.
constexpr std::size_t kWorkersPerAddress = 16;

// Bodies are never read; this only bounds what a request may claim.
constexpr std::size_t kMaxPayload = 16 * 1024;

// Only our own names for the loopback are accepted, so a page of some other site whose
// name was rebound to 127.0.0.1 cannot read ours. A request without Host (HTTP/1.0) is no
// browser's and passes.
bool is_own_host(std::string_view host, std::uint16_t port) {
  if (host.empty()) return true;
  std::string_view name = host, port_text;
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    const auto rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port_text = rest.substr(1);
    }
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port_text = host.substr(colon + 1);
  }
  const std::string lowered = ascii_lower(name);
  if (lowered != "localhost" && lowered != "127.0.0.1" && lowered != "[::1]") return false;
  return port_text.empty() || port_text == std::to_string(port);
}

const char* reason_for(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

void add_security_headers(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", kContentSecurityPolicy);
  // Embeds and pictures must not learn the page's address (and so the port that the host
  // answers on) from the requests they receive.
  res.set_header("Referrer-Policy", "no-referrer");
}

// Our own listening sockets: no SO_REUSEPORT (httplib's default), which would let a
// second socket bind the same port and take part of the connections.
void loopback_socket_options(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  fcntl(sock, F_SETFD, FD_CLOEXEC);
}

using Clock = std::chrono::steady_clock;

// A connection's socket as httplib reads and writes it, with one deadline for the whole of
// the current request instead of a timeout per read. Reads are buffered: httplib reads the
// request line and headers a byte at a time.
class DeadlineStream : public httplib::Stream {
 public:
  // `listening` is the server's socket, which stop() invalidates: waits end then.
  DeadlineStream(int sock, const std::atomic<socket_t>& listening) : sock_(sock), listening_(listening) {}

  void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
  bool has_buffered() const { return begin_ < end_; }

  // Waits until the socket is ready for `events` or the deadline passes (false then).
  bool wait(short events) const {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0 || listening_ == INVALID_SOCKET) return false;
      pollfd entry{sock_, events, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 50)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  bool is_readable() const override { return has_buffered() || wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (!has_buffered()) {
      if (!wait(POLLIN)) return -1;
      const ssize_t got = receive(buffer_, sizeof buffer_);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!wait(POLLOUT)) return -1;
    for (;;) {
      const ssize_t sent = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0 || errno != EINTR) return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { name_of(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { name_of(::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t receive(char* into, std::size_t size) const {
    for (;;) {
      const ssize_t got = ::recv(sock_, into, size, MSG_DONTWAIT);
      if (got >= 0 || errno != EINTR) return got;
    }
  }

  template <class Query>
  void name_of(Query query, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      port = ntohs(in6->sin6_port);
    }
    ip = text;
  }

  int sock_;
  const std::atomic<socket_t>& listening_;
  Clock::time_point deadline_ = Clock::now();
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;
};

// httplib's server with its connection loop replaced: a whole-request deadline, and Nagle's
// algorithm off (each small answer would otherwise wait for the client's delayed ACK).
class DeadlineServer : public httplib::Server {
 public:
  explicit DeadlineServer(PageServerTimeouts timeouts) : timeouts_(timeouts) {}
  // Closes a socket that was bound but never served (httplib would leave it open): a port
  // given up after binding must really be free again.
  void release_unserved() {
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) ::close(sock);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    DeadlineStream stream(sock, svr_sock_);
    const auto request_time = std::chrono::seconds(timeouts_.request_seconds);
    auto deadline = Clock::now() + request_time;  // the first request counts from the connection
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      if (!wait_for_request(stream, deadline)) break;
      if (left != keep_alive_max_count_) deadline = Clock::now() + request_time;
      stream.set_deadline(deadline);
      bool connection_closed = false;
      ok = process_request(stream, left == 1, connection_closed, nullptr);
      if (!ok || connection_closed) break;
      deadline = Clock::now() + std::chrono::seconds(timeouts_.keep_alive_seconds);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Until the next request's first byte, `until` passes, or the server stops.
  static bool wait_for_request(DeadlineStream& stream, Clock::time_point until) {
    if (stream.has_buffered()) return true;
    stream.set_deadline(until);
    return stream.wait(POLLIN);
  }

  PageServerTimeouts timeouts_;
};

}  // namespace

struct PageServer::Listener {
  explicit Listener(PageServerTimeouts timeouts) : server(timeouts) {}
  std::string address;
  DeadlineServer server;
  std::thread thread;
  std::atomic<bool> finished{false};
};

namespace {

// Whether this system has an IPv6 loopback at all (a kernel without IPv6, or with it
// switched off): where it has none, no page can reach ::1 either.
bool has_ipv6_loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno != EADDRNOTAVAIL;
  ::close(fd);
  return bound;
}

}  // namespace

PageServer::PageServer(AssetStore assets, std::vector<std::uint16_t> ports, PageServerTimeouts timeouts)
    : assets_(std::move(assets)), ports_(std::move(ports)), timeouts_(timeouts) {}

PageServer::~PageServer() { stop(); }

std::unique_ptr<PageServer::Listener> PageServer::make_listener(const char* address) {
  auto listener = std::make_unique<Listener>(timeouts_);
  listener->address = address;
  httplib::Server& server = listener->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkersPerAddress); };
  server.set_address_family(std::strchr(address, ':') ? AF_INET6 : AF_INET);
  server.set_socket_options(loopback_socket_options);
  server.set_payload_max_length(kMaxPayload);

  // Every request is answered here, before httplib's own routing: no disk mounts, no
  // regular expressions run over hostile paths, and no request body is ever read.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!is_own_host(req.get_header_value("Host"), port_)) {
      res.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    }
    const ServedAsset asset = assets_.resolve(req.path);
    if (asset.path == "/index.html") {
      res.set_header("Cache-Control", "no-store");
      // Only the document the host loads carries a challenge, and only an answer that is
      // never stored may carry its proof.
      if (const auto proof = proofs_.answer(req.get_header_value(kChallengeHeader)))
        res.set_header(kProofHeader, *proof);
    }
    add_security_headers(res);
    // A sized provider rather than set_content: httplib would otherwise compress text
    // bodies at Brotli's slowest setting on every request, which a loopback never needs.
    const std::string_view body = asset.body;
    if (body.empty()) {
      // httplib takes a provider of length 0 for one of unknown length and never ends it.
      res.set_content(std::string(), std::string(asset.mime_type));
      return httplib::Server::HandlerResponse::Handled;
    }
    res.set_content_provider(
        body.size(), std::string(asset.mime_type),
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body.data() + offset, length);
        });
    return httplib::Server::HandlerResponse::Handled;
  });
  // Answers httplib refuses by itself (malformed request, URI or headers too long) and
  // the refusals above.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(res.status) + " " + reason_for(res.status) + "\n",
                    "text/plain; charset=utf-8");
    add_security_headers(res);
  });
  return listener;
}

bool PageServer::start() {
  if (!listeners_.empty()) return true;
  const bool ipv6 = has_ipv6_loopback();
  std::string last_refusal;
  for (const std::uint16_t candidate : ports_) {
    std::uint16_t port = candidate;
    std::vector<std::unique_ptr<Listener>> bound;
    for (const char* address : kLoopbackAddresses) {
      if (std::strchr(address, ':') && !ipv6) continue;
      auto listener = make_listener(address);
      errno = 0;
      const int got = port == 0 ? listener->server.bind_to_any_port(address)
                                : (listener->server.bind_to_port(address, port) ? port : -1);
      if (got <= 0) {
        const int error = errno;
        last_refusal = std::string(address) + " port " + std::to_string(port) + ": " +
                       (error ? std::strerror(error) : "bind failed");
        for (auto& taken : bound) taken->server.release_unserved();  // this port is given up
        bound.clear();
        break;
      }
      port = static_cast<std::uint16_t>(got);
      bound.push_back(std::move(listener));
    }
    if (bound.empty()) continue;
    port_ = port;
    for (auto& listener : bound) {
      Listener* raw = listener.get();
      raw->thread = std::thread([raw, port] {
        if (!raw->server.listen_after_bind())
          std::fprintf(stderr, "Tessel: the page server on %s port %u stopped: %s\n", raw->address.c_str(),
                       static_cast<unsigned>(port), std::strerror(errno));
        raw->finished = true;
      });
      // httplib's stop() only works once the loop has begun; wait for that, so stop()
      // can never miss a server and leave its thread running.
      while (!raw->server.is_running() && !raw->finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      listeners_.push_back(std::move(listener));
    }
    return true;
  }
  failure_ = "found no port it could hold on every loopback address (" + std::to_string(ports_.size()) + " tried" +
             (last_refusal.empty() ? std::string() : "; the last: " + last_refusal) + ")";
  return false;
}

void PageServer::stop() {
  for (auto& listener : listeners_) {
    if (listener->server.is_running()) listener->server.stop();
  }
  for (auto& listener : listeners_) {
    if (listener->thread.joinable()) listener->thread.join();
  }
  listeners_.clear();
}

std::vector<std::string> PageServer::listening_addresses() const {
  std::vector<std::string> out;
  for (const auto& listener : listeners_)
    if (!listener->finished) out.push_back(listener->address);
  return out;
}

}  // namespace tessel
