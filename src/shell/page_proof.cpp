/*
 * Keeps the list of open challenge and proof pairs, guarded by one mutex because the host and the
 * server's worker threads both use it. issue() adds a pair, and answer() looks a proof up without
 * removing it, so a challenge can be answered repeatedly. The pair stays until retire() erases it.
 */
#include "shell/page_proof.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace tessel {

namespace {

// 32 bytes from the kernel's random source, as hex.
std::string random_hex() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass fills
  // only what is left.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Without it a proof could be guessed; nothing sound is left to do.
      std::cerr << "Tessel: no random source for the page server's proof\n";
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    // High half first: 0xA7 becomes "a7", so 32 bytes give 64 characters.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

PageTicket PageProofs::issue() {
  PageTicket ticket{random_hex(), random_hex()};
  std::lock_guard lock(mutex_);
  open_.push_back(ticket);
  return ticket;
}

std::optional<std::string> PageProofs::answer(std::string_view challenge) const {
  if (challenge.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const auto& ticket : open_)
    if (same_secret(ticket.challenge, challenge)) return ticket.proof;
  return std::nullopt;
}

void PageProofs::retire(std::string_view challenge) {
  std::lock_guard lock(mutex_);
  std::erase_if(open_, [&](const PageTicket& ticket) { return ticket.challenge == challenge; });
}

bool same_secret(std::string_view a, std::string_view b) {
  // Unequal lengths return early, which reveals only the length.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differing bits accumulate without an early exit: 'a' against 'c' leaves 2, which no later
  // match clears.
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace tessel
