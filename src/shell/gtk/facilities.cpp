// The shell facilities a page may use besides the host commands, each behind its permission.
#include <nlohmann/json.hpp>

#include "lib/opening_files.h"
#include "lib/protocol.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/document_window.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/window_registry.h"

namespace tessel {

using nlohmann::json;

namespace {

// Replies are JSON text; this one answers commands that have no result, and a cancelled file
// dialog.
const std::string kNull = "null";

// Malformed parts are skipped, not reported: {"name": "Text", "extensions": ["md", 3]} gives the
// filter Text with only md. An entry without a name is called "Files".
std::vector<FileFilter> read_filters(const json& args) {
  std::vector<FileFilter> filters;
  const auto found = args.find("filters");
  if (found == args.end() || !found->is_array()) return filters;
  for (const auto& item : *found) {
    if (!item.is_object()) continue;
    FileFilter filter{item.value("name", std::string("Files")), {}};
    if (item.contains("extensions") && item["extensions"].is_array())
      for (const auto& extension : item["extensions"])
        if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
    filters.push_back(std::move(filter));
  }
  return filters;
}

// A missing argument, a null and a value of another type all read as the empty string, which the
// dialogs treat as not given.
std::string optional_text(const json& args, const char* name) {
  const auto found = args.find(name);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// File names on Linux need not be valid UTF-8, and a plain dump would throw on such bytes. They
// become replacement characters, so in that case the page gets readable text but not the exact
// path.
Outcome<std::string> path_answer(const std::optional<std::string>& path) {
  return path ? json(*path).dump(-1, ' ', false, json::error_handler_t::replace) : kNull;
}

}  // namespace

// The handlers capture `this`, so the shell must outlive their use by the router. Those that need
// the window look it up by label on each call instead of keeping a pointer, as it may have closed
// in the meantime.
void GtkShell::add_facilities(CommandRouter& router) {
  router.add(protocol::command::window_set_title, [this](const json& args, const CallContext& context, Reply reply) {
               const auto title = Arguments(context.command, args).string("title");
               if (!title) return reply(title.failure());
               // A label with no window is not an error: the title is dropped and the page still
               // gets its null.
               if (DocumentWindow* window = windows_->find(context.label)) {
                 window->title = title.value();
                 update_title(*window);
               }
               reply(kNull);
             });

  router.add(protocol::command::window_start_drag, [this](const json& args, const CallContext& context, Reply reply) {
               const Arguments arguments(context.command, args);
               const auto x = arguments.number("x");
               if (!x) return reply(x.failure());
               const auto y = arguments.number("y");
               if (!y) return reply(y.failure());
               DocumentWindow* window = windows_->find(context.label);
               GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window->window)) : nullptr;
               // A window has no surface until it is realized, so the page gets a failure and no
               // move starts.
               if (!surface || !GDK_IS_TOPLEVEL(surface)) return reply(Failure{"the window cannot be moved"});
               // The page gives a point within its view, but the move starts from a point in the
               // window. With the view 40 pixels below the window's top, (100, 10) becomes (100,
               // 50). If GTK cannot relate the two, the point is used unchanged.
               graphene_point_t in_view = GRAPHENE_POINT_INIT(static_cast<float>(x.value()), static_cast<float>(y.value()));
               graphene_point_t in_window;
               if (!gtk_widget_compute_point(GTK_WIDGET(window->view), GTK_WIDGET(window->window), &in_view, &in_window))
                 in_window = in_view;
               GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
               // The 1 is the primary mouse button, which the user is holding. No input event is
               // at hand to take a time from, hence GDK_CURRENT_TIME.
               gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, 1, in_window.x, in_window.y, GDK_CURRENT_TIME);
               reply(kNull);
             });

  // Registers one handler per kind. `router` is used only while registering; the stored handler
  // captures just `this` and its kind.
  const auto add_file_dialog = [this, &router](const std::string& name, FileDialogKind kind) {
    router.add(name, [this, kind](const json& args, const CallContext& context, Reply reply) {
      DocumentWindow* window = windows_->find(context.label);
      FileDialogOptions options;
      options.kind = kind;
      options.title = optional_text(args, "title");
      options.default_path = optional_text(args, "defaultPath");
      options.filters = read_filters(args);
      options.start_folder =
          dialog_folders_.start_folder(window ? window->represented_file : std::string(), process_environment());
      // For opening and for folders the default path is where to start, and it replaces the
      // remembered folder. For saving, choose_path splits it into a folder and a name.
      if (kind != FileDialogKind::save && !options.default_path.empty()) options.start_folder = options.default_path;
      // The answer comes after this handler has returned, so the callback holds its own copy of
      // `reply`.
      choose_path(window ? window->window : nullptr, options, [this, kind, reply](std::optional<std::string> path) {
        // A cancelled dialog leaves the remembered folder alone. The flag tells whether the path
        // is itself a folder or a file.
        if (path) dialog_folders_.remember(*path, kind == FileDialogKind::folder);
        reply(path_answer(path));
      });
    });
  };
  add_file_dialog(protocol::command::dialog_open, FileDialogKind::open);
  add_file_dialog(protocol::command::dialog_save, FileDialogKind::save);
  add_file_dialog(protocol::command::dialog_folder, FileDialogKind::folder);

  // One handler serves both commands: a question answers true or false, while a message answers
  // null however it was closed.
  const auto add_message = [this, &router](const std::string& name, bool question) {
    router.add(name, [this, question](const json& args, const CallContext& context, Reply reply) {
      const auto message = Arguments(context.command, args).string("message");
      if (!message) return reply(message.failure());
      DocumentWindow* window = windows_->find(context.label);
      MessageWords words;
      words.title = optional_text(args, "title");
      words.heading = message.value();
      words.body = optional_text(args, "detail");
      words.accept = optional_text(args, "accept");
      // The type is tested before the conversion, which would throw on anything but a boolean. The
      // string "true" therefore counts as false.
      words.destructive = args.contains("destructive") && args["destructive"].is_boolean() && args["destructive"].get<bool>();
      show_message(window ? window->window : nullptr, words, question,
                   [reply, question](bool ok) { reply(question ? (ok ? "true" : "false") : kNull); });
    });
  };
  add_message(protocol::command::dialog_message, false);
  add_message(protocol::command::dialog_confirm, true);

  router.add(protocol::command::opener_open_url, [](const json& args, const CallContext& context, Reply reply) {
    const auto url = Arguments(context.command, args).string("url");
    if (!url) return reply(url.failure());
    // Must come before the address is opened: any other scheme is answered with not_allowed and
    // goes no further.
    if (!external_scheme_allowed(url.value()))
      return reply(Failure{"only http, https, mailto and tel addresses can be opened", 0, ErrorKind::not_allowed});
    open_external_url(url.value());
    reply(kNull);
  });

  router.add(protocol::command::opener_open_path, [](const json& args, const CallContext& context, Reply reply) {
    const auto path = Arguments(context.command, args).string("path");
    if (!path) return reply(path.failure());
    // A refusal carries its own reason for the page and is answered before anything is launched.
    if (const auto refusal = default_program_refusal(path.value())) return reply(Failure{*refusal, 0, ErrorKind::not_allowed});
    GFile* file = g_file_new_for_path(path.value().c_str());
    // Building the URI through GFile escapes special characters, so a space in the name becomes
    // %20.
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (!launched) {
      // The message is copied because it belongs to `error`, which is freed before the reply.
      const std::string why = error ? error->message : "no program opens this kind of file";
      if (error) g_error_free(error);
      return reply(Failure{why});
    }
    reply(kNull);
  });

  // The names form a set, so listening twice to an event keeps one entry and a single unlisten
  // removes it. Removing a name that is not there does nothing.
  const auto add_listen = [this, &router](const std::string& name, bool listen) {
    router.add(name, [this, listen](const json& args, const CallContext& context, Reply reply) {
      const auto event = Arguments(context.command, args).string("event");
      if (!event) return reply(event.failure());
      if (DocumentWindow* window = windows_->find(context.label)) {
        if (listen)
          window->listening.insert(event.value());
        else
          window->listening.erase(event.value());
      }
      reply(kNull);
    });
  };
  add_listen(protocol::command::event_listen, true);
  add_listen(protocol::command::event_unlisten, false);
}

}  // namespace tessel
