#pragma once
// The spell checker's languages from the locale names the environment lists.
#include <string>
#include <vector>

namespace tessel {

// "en_US.UTF-8", "de_DE@euro", "en" → "en_US", "de_DE", "en"; "C" and "POSIX" give nothing.
// Each language once, in the order given.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

}  // namespace tessel
