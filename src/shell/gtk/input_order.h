#pragma once
// Keeps a window's input in the order it was given. WebKit hands a page that is slower than
// the typing its key presses one at a time, but mouse presses and the host's own messages go
// beside them: a click or a menu command could reach the page before keys typed earlier. The
// host counts the key presses WebKit takes for the page; every message to the page and every
// mouse press carries that count, and the page lets nothing act before it has seen as many
// keys (or has stopped getting keys: see ui/session/input-order.ts).
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "lib/taken_keys.h"
#include "lib/untaken_keys.h"

namespace tessel {

// Starts counting the key presses `view` takes for its page (from zero at each page load), and
// tells the page the count at each primary-button press, before WebKit hands the press on.
void track_input_order(WebKitWebView* view, const char* script_world);

// The key presses handed to the view's current page so far.
std::uint64_t keys_handed(WebKitWebView* view);

// A menu command goes to the page now: keys typed after it may not go where those before went.
void note_page_act(WebKitWebView* view);

// The keys handed to the view's current page after the first `taken` of them: typed text
// (Enter as a line break) up to the first key that is not text, or went elsewhere than the
// document by `aims`, and what came from there on.
UntakenKeys keys_after(WebKitWebView* view, std::uint64_t taken, const std::vector<KeysAim>& aims);

// Runs `then` once the page has taken every key handed to it so far (or has stopped taking
// keys): for what the host does to the page itself, such as a paste chosen in the menu.
void after_keys(WebKitWebView* view, std::function<void()> then);

}  // namespace tessel
