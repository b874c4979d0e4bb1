/*
 * Serves picture files to pages under a scheme of its own. A request is first checked on the
 * thread it arrives on: its view must have a known scope, and its address must resolve to a path.
 * A worker thread then reads the file, and on_read turns the result into a response or an error. A
 * Lookup, owned by the task, carries the input to the worker and the outcome back.
 */
#include "shell/gtk/picture_scheme.h"

#include <iostream>
#include <memory>
#include <string>

#include "lib/outcome.h"
#include "lib/picture_files.h"

namespace tessel {

namespace {

// Holds copies, since the scope they come from is gone when the worker runs. The worker writes
// `result` before the task returns and on_read looks at it only afterwards, so no lock is needed.
struct Lookup {
  std::string path;
  std::vector<std::string> roots;
  // The asking page's origin: its own script may read the picture (an export carries it inside).
  std::string origin;
  Outcome<PictureFile> result = Failure{"not read"};
};

// Every refusal has the same error code; only the text tells them apart.
void finish_refused(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* lookup = static_cast<Lookup*>(data);
  lookup->result = read_picture(lookup->path, lookup->roots);
  // TRUE says only that the work is over. A failed read travels in lookup->result, which is why
  // on_read tests that and not the task's own value.
  g_task_return_boolean(task, TRUE);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* lookup = static_cast<Lookup*>(g_task_get_task_data(G_TASK(result)));
  if (!lookup->result) {
    finish_refused(request, lookup->result.error());
    return;
  }
  PictureFile& picture = lookup->result.value();
  // Taken before the move below empties the string.
  const gsize size = picture.bytes.size();
  // The bytes move to a string of their own, freed by the GBytes when its last user is done. The
  // Lookup dies with the task, while WebKit may still be reading the stream.
  auto* held = new std::string(std::move(picture.bytes));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                             held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, picture.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers below replace the response's own, its type included.
  soup_message_headers_append(headers, "Content-Type", picture.content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // An SVG opened on its own must not run script; the file may change between views.
  soup_message_headers_append(headers, "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // Names the asking page alone, so a script of another origin cannot read the picture. With no
  // origin the header is left out.
  if (!lookup->origin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", lookup->origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// "http://localhost:PORT" for the page the view shows; empty when it shows none.
std::string page_origin(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed) return "";
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // Other schemes give an empty origin, just as an address that does not parse does.
  if (scheme && host && (std::string(scheme) == "http" || std::string(scheme) == "https")) {
    origin = std::string(scheme) + "://" + host;
    if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scope_of = *static_cast<std::function<PictureScope(WebKitWebView*)>*>(data);
  const PictureScope scope = scope_of(webkit_uri_scheme_request_get_web_view(request));
  if (!scope.known) return finish_refused(request, "not a document window");
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto written = written_picture_address(uri ? uri : "");
  if (!written) return finish_refused(request, written.error());
  const auto path = picture_path(written.value(), scope.document_folder);
  if (!path) return finish_refused(request, path.error());
  // All that needs the view is asked for here, so that the worker handles plain strings and no
  // WebKit object.
  auto* lookup = new Lookup{path.value(), scope.roots, page_origin(webkit_uri_scheme_request_get_web_view(request))};
  // The task keeps the request alive as its source object until on_read has run. Running it in a
  // thread takes a further reference to the task, so the one made here can be dropped right away.
  GTask* task = g_task_new(request, nullptr, on_read, nullptr);
  g_task_set_task_data(task, lookup, [](gpointer p) { delete static_cast<Lookup*>(p); });
  g_task_run_in_thread(task, read_in_thread);
  g_object_unref(task);
}

}  // namespace

// The scheme is registered on the default context, which many views can share, so `scope_of` is
// asked anew for the view behind each request. The context owns the copy of it made here.
void register_picture_scheme(std::function<PictureScope(WebKitWebView*)> scope_of) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      context, kPictureScheme, on_request, new std::function<PictureScope(WebKitWebView*)>(std::move(scope_of)),
      [](gpointer p) { delete static_cast<std::function<PictureScope(WebKitWebView*)>*>(p); });
  // Lets the page read a picture it may show, with the origin check above.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                               kPictureScheme);
}

}  // namespace tessel
