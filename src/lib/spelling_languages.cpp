/*
 * Turns locale names into distinct spell checker codes by regular expression.
 */
#include "lib/spelling_languages.h"

#include <algorithm>
#include <regex>

namespace tessel {

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  // Group 1 stops before the encoding or modifier, so "de_DE@euro" gives "de_DE". "C" has no two
  // lower-case letters and is skipped.
  static const std::regex language(R"(^([a-z]{2,3}(?:_[A-Z]{2})?)(?:[.@].*)?$)");
  std::vector<std::string> result;
  for (const auto& name : locale_names) {
    std::smatch found;
    if (!std::regex_match(name, found, language)) continue;
    const std::string code = found[1];
    if (std::find(result.begin(), result.end(), code) == result.end()) result.push_back(code);
  }
  return result;
}

}  // namespace tessel
