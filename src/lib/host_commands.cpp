#include "lib/host_commands.h"

#include "lib/file_commands.h"
#include "lib/text_file.h"
#include "lib/windows.h"

namespace tessel {

namespace {

using nlohmann::json;

const std::string kNull = "null";

// Wraps a handler body that answers synchronously with a JSON text or an error.
template <class Body>
Handler sync(const std::string& command, Body body) {
  return [command, body](const json& args, const CallContext& context, Reply reply) {
    reply(body(Arguments(command, args), context));
  };
}

Outcome<std::string> as_json_text(const Outcome<std::string>& text) {
  if (!text) return Failure{text.error()};
  return json(text.value()).dump(-1, ' ', false, json::error_handler_t::strict);
}

Outcome<std::string> as_null(const Status& status) {
  if (!status) return Failure{status.error()};
  return kNull;
}

}  // namespace

void add_host_commands(CommandRouter& router, Shell& shell, AppState& state, UnsavedWork& unsaved) {
  const auto add = [&router](const std::string& name, auto body) {
    router.add(name, command_permission(name), sync(name, body));
  };

  add("read_file", [](const Arguments& args, const CallContext&) -> Outcome<std::string> {
    const auto path = args.string("path");
    if (!path) return Failure{path.error()};
    const auto text = read_file(path.value());
    // "Not valid UTF-8" would mislead about a picture or an archive.
    if (!text && looks_binary(path.value())) return Failure{kNotATextFile};
    return as_json_text(text);
  });

  add("write_file", [](const Arguments& args, const CallContext&) -> Outcome<std::string> {
    const auto path = args.string("path");
    if (!path) return Failure{path.error()};
    const auto content = args.string("content");
    if (!content) return Failure{content.error()};
    const auto create_new = args.optional_boolean("create_new", false);
    if (!create_new) return Failure{create_new.error()};
    return as_null(write_file(path.value(), content.value(), create_new.value()));
  });

  add("rename_file", [](const Arguments& args, const CallContext&) -> Outcome<std::string> {
    const auto from = args.string("from");
    if (!from) return Failure{from.error()};
    const auto to = args.string("to");
    if (!to) return Failure{to.error()};
    return as_null(rename_file(from.value(), to.value()));
  });

  add("open_new_window", [&shell, &state](const Arguments& args, const CallContext&) -> Outcome<std::string> {
    const auto path = args.optional_string("path");
    if (!path) return Failure{path.error()};
    open_window_later(shell, state, path.value() ? WindowInit::file(*path.value()) : WindowInit::blank());
    return kNull;
  });

  add("take_window_init", [&state](const Arguments&, const CallContext& context) -> Outcome<std::string> {
    const auto init = state.take_init(context.label);
    return init ? init->to_json() : kNull;
  });

  // After its page saved the document it was asked to save before closing.
  add("close_window", [&shell](const Arguments&, const CallContext& context) -> Outcome<std::string> {
    shell.post_main([&shell, label = context.label] { shell.close_window(label); });
    return kNull;
  });

  add("set_zoom", [&shell](const Arguments& args, const CallContext& context) -> Outcome<std::string> {
    const auto factor = args.number("factor");
    if (!factor) return Failure{factor.error()};
    shell.post_main([&shell, label = context.label, factor = factor.value()] { shell.set_zoom(label, factor); });
    return kNull;
  });

  add("set_represented_file",
      [&shell, &state](const Arguments& args, const CallContext& context) -> Outcome<std::string> {
    const auto path = args.optional_string("path");
    if (!path) return Failure{path.error()};
    const std::string text = path.value().value_or("");
    if (text.find('\0') != std::string::npos) return kNull;  // not a path the system could name
    // A page mirrors "no file" once as it starts, before it has even taken its file to open.
    if (!text.empty() || !state.has_pending_init(context.label)) state.documents.bind(context.label, text);
    shell.post_main([&shell, label = context.label, text] { shell.set_represented_file(label, text); });
    return kNull;
  });

  add("set_document_edited",
      [&shell, &unsaved](const Arguments& args, const CallContext& context) -> Outcome<std::string> {
        const auto edited = args.boolean("edited");
        if (!edited) return Failure{edited.error()};
        unsaved.set_edited(context.label, edited.value());
        shell.post_main(
            [&shell, label = context.label, edited = edited.value()] { shell.set_document_edited(label, edited); });
        return kNull;
      });
}

}  // namespace tessel
