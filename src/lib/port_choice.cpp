#include "lib/port_choice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace tessel {

std::uint16_t draw_candidate(const std::function<std::uint32_t()>& random) {
  constexpr std::uint64_t range = 10000;
  constexpr std::uint64_t two32 = std::uint64_t{1} << 32;
  constexpr std::uint64_t threshold = two32 - (two32 % range);
  for (;;) {
    const std::uint64_t product = std::uint64_t{random()} * range;
    if ((product & 0xffffffffu) < threshold) return static_cast<std::uint16_t>(15000 + (product >> 32));
  }
}

std::uint16_t choose_port(const PortEnvironment& env) {
  const auto udp_free = [&](std::uint16_t port) {
    return env.can_bind(Transport::udp, Family::ipv6, port) && env.can_bind(Transport::udp, Family::ipv4, port);
  };
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::uint16_t port = draw_candidate(env.random);
    if (env.can_bind(Transport::tcp, Family::ipv6, port) && env.can_bind(Transport::tcp, Family::ipv4, port) &&
        udp_free(port))
      return port;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto port = env.system_assigned(Family::ipv6);
    if (!port) port = env.system_assigned(Family::ipv4);
    if (port && udp_free(*port)) return *port;
  }
  return kFallbackPort;
}

namespace {

// An any-address socket bound at `port`; -1 on failure. The caller closes it.
int bind_any(Transport transport, Family family, std::uint16_t port) {
  const int domain = family == Family::ipv6 ? AF_INET6 : AF_INET;
  const int type = transport == Transport::tcp ? SOCK_STREAM : SOCK_DGRAM;
  const int fd = ::socket(domain, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  if (family == Family::ipv6) {
    // Test the IPv6 port on its own, so that the IPv4 test below is meaningful.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(port);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::uint16_t> bound_port(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

}  // namespace

PortEnvironment system_port_environment() {
  PortEnvironment env;
  env.random = [] {
    static std::random_device device;
    return static_cast<std::uint32_t>(device());
  };
  env.can_bind = [](Transport transport, Family family, std::uint16_t port) {
    const int fd = bind_any(transport, family, port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  };
  env.system_assigned = [](Family family) -> std::optional<std::uint16_t> {
    const int fd = bind_any(Transport::tcp, family, 0);
    if (fd < 0) return std::nullopt;
    const auto port = bound_port(fd);
    ::close(fd);
    return port;
  };
  return env;
}

}  // namespace tessel
