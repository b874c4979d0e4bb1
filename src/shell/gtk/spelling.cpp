#include "shell/gtk/spelling.h"

#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "lib/spelling_languages.h"

namespace tessel {

void enable_spell_checking() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  std::vector<std::string> languages = spelling_languages(names);
  // A bare "C" locale still gets a checker, in the language of the program's own words.
  if (languages.empty()) languages.push_back("en_US");
  std::vector<const char*> list;
  for (const auto& code : languages) list.push_back(code.c_str());
  list.push_back(nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace tessel
