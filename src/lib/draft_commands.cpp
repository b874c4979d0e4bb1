#include "lib/draft_commands.h"

#include <nlohmann/json.hpp>

#include "lib/protocol.h"

namespace tessel {

void add_draft_commands(CommandRouter& router, WindowDrafts& drafts,
                        std::function<void(const std::string& label)> cleared) {
  router.add(protocol::command::save_draft,
             [&drafts](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(context.command, json_args);
               const auto markdown = args.string("markdown");
               if (!markdown) return reply(markdown.failure());
               const auto path = args.optional_string("path");
               if (!path) return reply(path.failure());
               drafts.save(context.label, path.value(), markdown.value());
               reply(std::string("null"));
             });
  // An edit of the Markdown handed over before: the bytes [from, to) become text. Answers
  // false when the host holds other content for the window (the page then hands it all over).
  router.add(protocol::command::edit_draft,
             [&drafts](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(context.command, json_args);
               const auto from = args.unsigned_integer("from");
               if (!from) return reply(from.failure());
               const auto to = args.unsigned_integer("to");
               if (!to) return reply(to.failure());
               const auto text = args.string("text");
               if (!text) return reply(text.failure());
               const auto size = args.unsigned_integer("size");
               if (!size) return reply(size.failure());
               const auto path = args.optional_string("path");
               if (!path) return reply(path.failure());
               const bool taken = drafts.edit(context.label, path.value(), DraftEdit{from.value(), to.value(), text.value()},
                                              size.value());
               reply(std::string(taken ? "true" : "false"));
             });
  router.add(protocol::command::clear_draft,
             [&drafts, cleared](const nlohmann::json&, const CallContext& context, Reply reply) {
               drafts.discard(context.label);
               if (cleared) cleared(context.label);
               reply(std::string("null"));
             });
}

void tell_windows_of_failed_drafts(WindowDrafts& drafts, Shell& shell) {
  drafts.on_failure([&shell](const std::string& label, const Failure& failure) {
    const std::string payload = failure_json(failure);
    shell.post_main([&shell, label, payload] { (void)shell.emit_to(label, protocol::event::draft_failed, payload); });
  });
}

}  // namespace tessel
