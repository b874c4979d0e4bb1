#pragma once
// UTF-8 as Unicode defines it: no overlong forms, surrogates or values past U+10FFFF.
#include <string>
#include <string_view>

namespace tessel {

bool is_valid_utf8(std::string_view text);

// Each byte that does not start a well-formed sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace tessel
