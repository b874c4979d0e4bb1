/*
 * Checks and repairs UTF-8. Both public functions walk the bytes from the front and let one helper
 * measure the sequence at each position; checking stops at the first zero length, while repair
 * writes a replacement character and carries on.
 */
#include "lib/utf8.h"

#include <cstdint>
#include <cstring>

namespace tessel {

namespace {

// The length of the well-formed sequence starting at `bytes`, or 0 when there is none.
std::size_t sequence_length(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // These four leads narrow the second byte to shut out overlong forms, surrogates and values
    // past U+10FFFF: ED 9F BF passes, ED A0 80 does not.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length) return 0;
  if (bytes[1] < low || bytes[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((bytes[k] & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Runs of ASCII dominate Markdown; skip them eight bytes at a time.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      // One high bit anywhere in the word means a non-ASCII byte, whatever the byte order.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == size) break;
    const std::size_t length = sequence_length(bytes + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = sequence_length(bytes + i, text.size() - i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skipping a single byte saves what follows: E2 82 41 becomes two U+FFFD and then "A".
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace tessel
