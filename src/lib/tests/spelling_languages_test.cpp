#include "lib/spelling_languages.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(SpellingLanguages, FromTheLocaleNamesInOrderOnce) {
  // What g_get_language_names() lists for LANGUAGE=de_DE:en with LANG=de_DE.UTF-8.
  EXPECT_EQ(spelling_languages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "en", "C"}),
            (std::vector<std::string>{"de_DE", "de", "en"}));
  EXPECT_EQ(spelling_languages({"sr_RS@latin", "ast_ES.UTF-8"}), (std::vector<std::string>{"sr_RS", "ast_ES"}));
  EXPECT_EQ(spelling_languages({"C", "POSIX", "C.UTF-8", ""}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessel
