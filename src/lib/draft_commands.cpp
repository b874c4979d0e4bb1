#include "lib/draft_commands.h"

#include <nlohmann/json.hpp>

#include "lib/protocol.h"

namespace tessel {

namespace {

constexpr std::size_t kPlaceBytes = 80;

// The first bytes of valid UTF-8 text, not cutting a character.
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// What the page had taken of its keys when it wrote what it hands over; nothing when it does
// not say (then nothing is noted).
Outcome<std::optional<TakenKeys>> taken_keys(const Arguments& args, const nlohmann::json& json_args) {
  if (!json_args.is_object() || !json_args.contains("keys")) return std::optional<TakenKeys>();
  const auto keys = args.unsigned_integer("keys");
  if (!keys) return keys.failure();
  TakenKeys taken{keys.value(), std::nullopt, {}};
  if (json_args.contains("caret")) {
    const auto caret = args.unsigned_integer("caret");
    if (!caret) return caret.failure();
    taken.caret = caret.value();
    const auto before = args.optional_string("before");
    if (!before) return before.failure();
    taken.before = before.value().value_or("");
  }
  return std::optional<TakenKeys>(std::move(taken));
}

}  // namespace

void add_draft_commands(CommandRouter& router, WindowDrafts& drafts,
                        std::function<void(const std::string& label)> cleared, KeysTaken* taken) {
  router.add(protocol::command::save_draft,
             [&drafts, taken](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(context.command, json_args);
               const auto markdown = args.string("markdown");
               if (!markdown) return reply(markdown.failure());
               const auto path = args.optional_string("path");
               if (!path) return reply(path.failure());
               const auto keys = taken_keys(args, json_args);
               if (!keys) return reply(keys.failure());
               drafts.save(context.label, path.value(), markdown.value());
               if (taken && keys.value()) taken->note(context.label, *keys.value());
               reply(std::string("null"));
             });
  // An edit of the Markdown handed over before: the bytes [from, to) become text. Answers
  // false when the host holds other content for the window (the page then hands it all over).
  router.add(protocol::command::edit_draft,
             [&drafts, taken](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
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
               const auto keys = taken_keys(args, json_args);
               if (!keys) return reply(keys.failure());
               const bool applied = drafts.edit(context.label, path.value(),
                                                DraftEdit{from.value(), to.value(), text.value()}, size.value());
               // Only a draft the host holds can hold the keys.
               if (applied && taken && keys.value()) taken->note(context.label, *keys.value());
               reply(std::string(applied ? "true" : "false"));
             });
  router.add(protocol::command::clear_draft,
             [&drafts, cleared, taken](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(context.command, json_args);
               const auto keys = taken_keys(args, json_args);
               if (!keys) return reply(keys.failure());
               // Saved (or given up): every key taken so far is where the person put it.
               if (taken && keys.value()) taken->note(context.label, *keys.value());
               drafts.discard(context.label);
               if (cleared) cleared(context.label);
               reply(std::string("null"));
             });
  router.add(protocol::command::aim_keys,
             [taken](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(context.command, json_args);
               const auto keys = args.unsigned_integer("keys");
               if (!keys) return reply(keys.failure());
               const auto place = args.optional_string("place");
               if (!place) return reply(place.failure());
               // Named back to the person in a message: a field's name, not a page's worth of text.
               std::string name = place.value().value_or("");
               if (name.size() > kPlaceBytes) name = utf8_prefix(name, kPlaceBytes) + "\u2026";
               if (place.value() && name.empty()) name = "a field";
               if (taken) taken->aim(context.label, KeysAim{keys.value(), std::move(name)});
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
