#include "lib/host_commands.h"

#include <memory>

#include "lib/file_access.h"
#include "lib/off_main_thread.h"
#include "lib/opened_files.h"
#include "lib/picture_commands.h"
#include "lib/protocol.h"
#include "lib/text_file.h"
#include "lib/windows.h"

namespace tessel {

namespace {

using nlohmann::json;

const std::string kNull = "null";

// Wraps a handler body that answers synchronously with a JSON text or an error.
template <class Body>
Handler sync(Body body) {
  return [body](const json& args, const CallContext& context, Reply reply) {
    reply(body(Arguments(context.command, args), context));
  };
}

Outcome<std::string> as_json_text(const Outcome<std::string>& text) {
  if (!text) return text.failure();
  return json(text.value()).dump(-1, ' ', false, json::error_handler_t::strict);
}

Outcome<std::string> as_null(const Status& status) {
  if (!status) return status.failure();
  return kNull;
}

// A file command: its arguments are read here, its file access runs off the main thread (a
// slow disk or a stuck network mount must not freeze every window), and the answer comes back
// on the main thread. Writes and renames of one file keep their order (its lane is its path);
// reads need not.
using FileWork = std::function<Outcome<std::string>()>;
struct FileJob {
  std::string lane;  // empty: no order to keep
  FileWork work;
  std::function<void()> succeeded = nullptr;  // main thread, before the answer
};

template <class Body>
Handler off_main(std::shared_ptr<OffMainThread> background, Body body) {
  return [background, body](const json& args, const CallContext& context, Reply reply) {
    Outcome<FileJob> job = body(Arguments(context.command, args), context);
    if (!job) return reply(job.failure());
    // Runs on the main thread, and not at all once the host is gone: nothing a thread holds
    // may outlive the shell.
    std::function<void(Outcome<std::string>)> done = [reply = std::move(reply),
                                                      succeeded = job.value().succeeded](Outcome<std::string> answer) {
      if (answer && succeeded) succeeded();
      reply(std::move(answer));
    };
    if (!job.value().lane.empty())
      background->run_in_order<Outcome<std::string>>(job.value().lane, std::move(job.value().work), std::move(done));
    else
      background->run<Outcome<std::string>>(std::move(job.value().work), std::move(done));
  };
}

}  // namespace

void add_host_commands(CommandRouter& router, Shell& shell, AppState& state, UnsavedWork& unsaved) {
  const auto add = [&router](const std::string& name, auto body) { router.add(name, sync(body)); };

  const auto background = std::make_shared<OffMainThread>(shell);
  const auto add_file = [&router, &background](const std::string& name, auto body) {
    router.add(name, off_main(background, body));
  };
  // Shared with the threads, which may outlive this function's callers.
  const auto opened = std::make_shared<OpenedFiles>();

  add_file(protocol::command::read_file, [opened](const Arguments& args, const CallContext& context) -> Outcome<FileJob> {
    const auto path = args.string("path");
    if (!path) return path.failure();
    return FileJob{"", [opened, label = context.label, path = path.value()] {
      opened->note_read(label, path);
      const auto text = read_file(path);
      // "Not valid UTF-8" would mislead about a picture or an archive.
      if (!text && text.kind() == ErrorKind::not_utf8 && looks_binary(path))
        return as_json_text(Failure{kNotATextFile, 0, ErrorKind::not_text});
      return as_json_text(text);
    }};
  });

  add_file(protocol::command::write_file, [&shell, opened](const Arguments& args, const CallContext& context) -> Outcome<FileJob> {
    const auto path = args.string("path");
    if (!path) return path.failure();
    const auto content = args.string("content");
    if (!content) return content.failure();
    const auto create_new = args.optional_boolean("create_new", false);
    if (!create_new) return create_new.failure();
    return FileJob{path.value(),
                   [opened, label = context.label, path = path.value(), content = content.value(),
                    create_new = create_new.value()] {
                     OpenedFile file = opened->find(label, path);
                     const Status written = write_file(path, content, create_new, "", &file);
                     if (written) opened->remember(label, path, file);
                     return as_null(written);
                   },
                   [&shell, path = path.value()] { shell.file_saved(path); }};
  });

  add_file(protocol::command::rename_file, [](const Arguments& args, const CallContext&) -> Outcome<FileJob> {
    const auto from = args.string("from");
    if (!from) return from.failure();
    const auto to = args.string("to");
    if (!to) return to.failure();
    return FileJob{from.value(), [from = from.value(), to = to.value()] { return as_null(rename_file(from, to)); }};
  });

  add_picture_commands(router, shell, opened);

  add(protocol::command::open_new_window, [&shell, &state](const Arguments& args, const CallContext&) -> Outcome<std::string> {
    const auto path = args.optional_string("path");
    if (!path) return path.failure();
    open_window_later(shell, state, path.value() ? WindowInit::file(*path.value()) : WindowInit::blank());
    return kNull;
  });

  add(protocol::command::take_window_init, [&state](const Arguments&, const CallContext& context) -> Outcome<std::string> {
    const auto init = state.take_init(context.label);
    return init ? init->to_json() : kNull;
  });

  // After its page saved the document it was asked to save before closing. Later, not now:
  // the window must not be destroyed while its own message is being answered.
  add(protocol::command::close_window, [&shell](const Arguments&, const CallContext& context) -> Outcome<std::string> {
    shell.post_main([&shell, label = context.label] { shell.close_window(label); });
    return kNull;
  });

  add(protocol::command::set_zoom, [&shell](const Arguments& args, const CallContext& context) -> Outcome<std::string> {
    const auto factor = args.number("factor");
    if (!factor) return factor.failure();
    shell.set_zoom(context.label, factor.value());
    return kNull;
  });

  add(protocol::command::set_represented_file,
      [&shell, &state](const Arguments& args, const CallContext& context) -> Outcome<std::string> {
    const auto path = args.optional_string("path");
    if (!path) return path.failure();
    const std::string text = path.value().value_or("");
    if (text.find('\0') != std::string::npos) return kNull;  // not a path the system could name
    // A page mirrors "no file" once as it starts, before it has even taken its file to open.
    if (!text.empty() || !state.has_pending_init(context.label)) {
      state.documents.bind(context.label, text);
      state.set_window_file(context.label, text);
    }
    shell.set_represented_file(context.label, text);
    return kNull;
  });

  add(protocol::command::set_document_edited,
      [&shell, &unsaved](const Arguments& args, const CallContext& context) -> Outcome<std::string> {
        const auto edited = args.boolean("edited");
        if (!edited) return edited.failure();
        unsaved.set_edited(context.label, edited.value());
        shell.set_document_edited(context.label, edited.value());
        return kNull;
      });
}

}  // namespace tessel
