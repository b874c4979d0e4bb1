#pragma once
// The channel between a window's page and the host. Calls come from the relay script in an
// isolated script world (see relay_script.h) to a message handler on the view's content
// manager, go through the command router, and are answered as JavaScript values or error
// texts. Events go the other way as DOM events in that world.
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lib/command_router.h"
#include "lib/outcome.h"
#include "shell/gtk/document_window.h"

namespace tessel {

// Registers the host's message handler and the relay script on a new content manager.
Status open_page_channel(WebKitUserContentManager* manager);

// Connects `handler` to the calls arriving on the channel of `manager`.
using PageCallHandler = gboolean (*)(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
void on_page_calls(WebKitUserContentManager* manager, PageCallHandler handler, gpointer data);

// Routes one call of the window's page and answers it, now or once its handler has.
void answer_page_call(const CommandRouter& router, const DocumentWindow& window, JSCValue* value,
                      WebKitScriptMessageReply* reply);

// Answers a call with an error of the host's own.
void refuse_page_call(WebKitScriptMessageReply* reply, const std::string& message);

// A prepared page's calls made before its window existed wait for the window's label.
void hold_page_call(DocumentWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
void answer_waiting_calls(const CommandRouter& router, DocumentWindow& window);
void drop_waiting_calls(DocumentWindow& window);

// Runs a script in the channel's script world of the view's page.
void run_in_page(WebKitWebView* view, const std::string& script);
// Dispatches an event to the page; it acts on it only once it has seen the keys typed before.
void send_page_event(WebKitWebView* view, const std::string& event, const nlohmann::json& payload);

}  // namespace tessel
