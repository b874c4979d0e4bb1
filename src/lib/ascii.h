#pragma once
// Case folding for protocol text (schemes, host names, key names, file suffixes): ASCII only,
// whatever the locale, so other bytes of UTF-8 pass through untouched.
#include <string>
#include <string_view>

namespace tessel {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tessel
