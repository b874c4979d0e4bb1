/*
 * Carries a page's calls to the command router and the host's events back to the page. A call is a
 * script value with a reply object: it is answered at once, when the router's handler finishes,
 * or, if it was held for a window still to come, when the held calls are replayed. Whatever keeps
 * that pair beyond the signal handler takes a reference to both and drops it once its part is
 * done. Events are JSON text in a DOM event, stamped with the number of keys handed to the page so
 * far.
 */
#include "shell/gtk/page_channel.h"

#include "lib/config.h"
#include "lib/protocol.h"
#include "shell/gtk/freed_memory.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/relay_script.h"
#include "shell/gtk/web_view_guard.h"

namespace tessel {

using nlohmann::json;

namespace {

// An answer this large (a document's text) leaves as much freed behind once handed over.
constexpr std::size_t kLargeAnswer = 256 * 1024;

}  // namespace

Status open_page_channel(WebKitUserContentManager* manager) {
  // Registered for kScriptWorld alone, so scripts in the page's own world do not see the handler.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                              kScriptWorld))
    return Failure{"the page's command channel could not be registered"};
  // A pattern with a port never matches; the origin, its port and the proof that our server
  // sent the document are checked on every call.
  const std::string pattern = "http://" + std::string(config::kHostName) + "/*";
  const char* allow_list[] = {pattern.c_str(), nullptr};
  // Injected at document start, before the page's own scripts run, and into the top frame only: an
  // embedded frame gets no relay.
  WebKitUserScript* relay = webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                             kScriptWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_script_unref(relay);
  return Done{};
}

void on_page_calls(WebKitUserContentManager* manager, PageCallHandler handler, gpointer data) {
  // The signal's detail limits `handler` to messages sent under this name. Nothing here owns
  // `data`, so it must outlive the connection.
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(handler), data);
}

void answer_page_call(const CommandRouter& router, const DocumentWindow& window, JSCValue* value,
                      WebKitScriptMessageReply* reply) {
  // The router may answer long after this function returns, so both objects are held until then;
  // `value` is still needed for its JavaScript context. The lambda drops both references, so every
  // path must call it exactly once: skipping it leaks them, a second call releases them twice.
  webkit_script_message_reply_ref(reply);
  g_object_ref(value);
  const auto answer = [reply, value](Outcome<std::string> result) {
    // The answer goes as a JavaScript value: the page reads it without parsing JSON text twice.
    JSCValue* answered =
        result ? jsc_value_new_from_json(jsc_value_get_context(value), result.value().c_str()) : nullptr;
    if (answered) {
      webkit_script_message_reply_return_value(reply, answered);
      g_object_unref(answered);
      if (result.value().size() >= kLargeAnswer) return_freed_memory_soon();
    } else if (result) {
      webkit_script_message_reply_return_error_message(reply, R"({"kind":"internal","code":0,"detail":"the host's answer is not JSON"})");
    } else {
      // The relay unpacks this into the failure's kind, code and detail.
      const std::string error = failure_json(result.failure());
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(value);
  };
  if (!jsc_value_is_string(value)) {
    answer(Failure{"malformed call"});
    return;
  }
  char* text = jsc_value_to_string(value);
  // With exceptions off, bad text gives a discarded value instead of a throw. The checks below
  // keep their order because reading a missing key of a const object with [] is undefined.
  const json message = json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    answer(Failure{"malformed call"});
    return;
  }
  const char* uri = webkit_web_view_get_uri(window.view);
  // Address and proof are read when the call is routed, so a held call is judged by the page the
  // view shows at its replay.
  const CallContext context{window.label, uri ? uri : "", page_is_proven(window.view)};
  // A call without args gets an empty object; args of another type, such as [1], go to the router
  // as they are.
  router.call(message["cmd"].get<std::string>(), message.value("args", json::object()), context, answer);
}

void refuse_page_call(WebKitScriptMessageReply* reply, const std::string& message) {
  const std::string error = failure_json(Failure{message});
  webkit_script_message_reply_return_error_message(reply, error.c_str());
}

// Takes one reference to each object; answer_waiting_calls or drop_waiting_calls gives them back.
void hold_page_call(DocumentWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  window.waiting.emplace_back(JSC_VALUE(g_object_ref(value)), webkit_script_message_reply_ref(reply));
}

// Calls a prepared page made before its window existed are answered once the window has a label.
void answer_waiting_calls(const CommandRouter& router, DocumentWindow& window) {
  // Moved out first, so the loop walks a list that no handler can add to or clear through the
  // window.
  auto waiting = std::move(window.waiting);
  for (auto& [value, reply] : waiting) {
    answer_page_call(router, window, value, reply);
    // answer_page_call took references of its own, so these can go even while the answer is still
    // to come.
    webkit_script_message_reply_unref(reply);
    g_object_unref(value);
  }
}

void drop_waiting_calls(DocumentWindow& window) {
  for (auto& [value, reply] : window.waiting) {
    refuse_page_call(reply, "the window was never shown");
    webkit_script_message_reply_unref(reply);
    g_object_unref(value);
  }
  window.waiting.clear();
}

void run_in_page(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kScriptWorld, nullptr, nullptr, nullptr, nullptr);
}

void send_page_event(WebKitWebView* view, const std::string& event, const json& payload) {
  if (event == protocol::event::menu_command) note_page_act(view);
  const std::string detail = json{{"event", event}, {"payload", payload}, {"keys", keys_handed(view)}}.dump();
  // Dumped twice: the first dump made JSON text, this one quotes and escapes that text into a
  // JavaScript string literal, as in {"keys":3} becoming "{\"keys\":3}".
  run_in_page(view, "document.dispatchEvent(new CustomEvent('tessel-event', { detail: " + json(detail).dump() + " }));");
}

}  // namespace tessel
