#pragma once
// Where a window's page may go. The document that holds the host's powers never navigates
// away; links to the web, mail and phone open in the desktop's default programs, and only
// when a person asked for them.
#include <webkit/webkit.h>

#include <string>

#include "lib/permissions.h"

namespace tessel {

// Decides the view's navigations and responses from now on. `page_origin` is our page's.
void apply_navigation_policy(WebKitWebView* view, const Capability& page_origin);

// Opens http, https, mailto and tel addresses in the default handler; refuses the rest.
bool open_external_url(const std::string& url);
bool external_scheme_allowed(const std::string& url);

}  // namespace tessel
