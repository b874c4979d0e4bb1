#include "lib/draft_commands.h"

#include <nlohmann/json.hpp>

namespace tessel {

namespace {
const std::string kSaveDraft = "save_draft";  // registered, and named in its arguments' failures
const std::string kEditDraft = "edit_draft";
}  // namespace

void add_draft_commands(CommandRouter& router, WindowDrafts& drafts,
                        std::function<void(const std::string& label)> cleared) {
  router.add(kSaveDraft, command_permission(kSaveDraft),
             [&drafts](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(kSaveDraft, json_args);
               const auto markdown = args.string("markdown");
               if (!markdown) return reply(Failure{markdown.error()});
               const auto path = args.optional_string("path");
               if (!path) return reply(Failure{path.error()});
               drafts.save(context.label, path.value(), markdown.value());
               reply(std::string("null"));
             });
  // An edit of the Markdown handed over before: the bytes [from, to) become text. Answers
  // false when the host holds other content for the window (the page then hands it all over).
  router.add(kEditDraft, command_permission(kEditDraft),
             [&drafts](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(kEditDraft, json_args);
               const auto from = args.unsigned_integer("from");
               if (!from) return reply(Failure{from.error()});
               const auto to = args.unsigned_integer("to");
               if (!to) return reply(Failure{to.error()});
               const auto text = args.string("text");
               if (!text) return reply(Failure{text.error()});
               const auto size = args.unsigned_integer("size");
               if (!size) return reply(Failure{size.error()});
               const auto path = args.optional_string("path");
               if (!path) return reply(Failure{path.error()});
               const bool taken = drafts.edit(context.label, path.value(), DraftEdit{from.value(), to.value(), text.value()},
                                              size.value());
               reply(std::string(taken ? "true" : "false"));
             });
  router.add("clear_draft", command_permission("clear_draft"),
             [&drafts, cleared](const nlohmann::json&, const CallContext& context, Reply reply) {
               drafts.discard(context.label);
               if (cleared) cleared(context.label);
               reply(std::string("null"));
             });
}

void tell_windows_of_failed_drafts(WindowDrafts& drafts, Shell& shell) {
  drafts.on_failure([&shell](const std::string& label, const Failure& failure) {
    const std::string payload = nlohmann::json{{"message", failure.message}}.dump(-1, ' ', false,
                                                                                 nlohmann::json::error_handler_t::replace);
    shell.post_main([&shell, label, payload] { (void)shell.emit_to(label, "draft-failed", payload); });
  });
}

}  // namespace tessel
