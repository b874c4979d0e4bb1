#pragma once
// Notices when a window's page is lost: its web process ended, or stopped answering for a
// few seconds (then it is ended here, so that every window can come back).
#include <webkit/webkit.h>

#include <functional>

#include "lib/recovery.h"

namespace tessel {

void watch_web_process(WebKitWebView* view, std::function<void(PageLoss)> lost);

}  // namespace tessel
