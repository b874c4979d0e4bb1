/*
 * Checks each page call, passes it to the handler registered under its name, and gives handlers
 * typed access to the arguments. The router writes the command name into the context; handlers
 * build Arguments from it, and the protocol table is consulted again for each argument read. A
 * refusal is replied at once and the handler does not run; otherwise the reply is moved to the
 * handler, which then owes the answer.
 */
#include "lib/command_router.h"

#include "lib/protocol.h"

namespace tessel {

std::string failure_json(const Failure& failure) {
  nlohmann::json json{
      {"kind", std::string(error_kind_name(failure.kind))}, {"code", failure.code}, {"detail", failure.detail}};
  if (!failure.backup.empty()) json["backup"] = failure.backup;
  // Details and paths may hold bytes that are not UTF-8; a strict dump would throw on them, so
  // they become replacement characters.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Adding a name a second time replaces its earlier handler.
void CommandRouter::add(const std::string& name, Handler handler) { entries_[name] = std::move(handler); }

std::vector<std::string> CommandRouter::names() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

std::vector<std::string> CommandRouter::unhandled() const {
  std::vector<std::string> names;
  for (const auto& command : protocol::kCommands)
    if (!entries_.contains(std::string(command.name))) names.emplace_back(command.name);
  return names;
}

void CommandRouter::call(const std::string& name, const nlohmann::json& args, const CallContext& context,
                         Reply reply) const {
  // The page is judged before the name is looked up, so a page without rights gets the same kind
  // of refusal for existing and unknown commands.
  if (!capability_.covers(context.page_uri)) {
    reply(Failure{"command " + name + " not allowed: the page's origin holds no permissions", 0, ErrorKind::not_allowed});
    return;
  }
  if (!context.page_proven) {
    reply(Failure{"command " + name + " not allowed: the page did not come from this Tessel's page server", 0, ErrorKind::not_allowed});
    return;
  }
  const protocol::CommandSpec* spec = protocol::find_command(name);
  const auto found = entries_.find(name);
  // Both are required: a handler whose name the table lacks is refused just like a table command
  // without a handler.
  if (!spec || found == entries_.end()) {
    reply(Failure{"command " + name + " not found", 0, ErrorKind::not_allowed});
    return;
  }
  if (!capability_.grants(spec->permission)) {
    reply(Failure{"command " + name + " not allowed: permission " + std::string(spec->permission) + " is not granted",
                  0, ErrorKind::not_allowed});
    return;
  }
  if (!args.is_object()) {
    reply(Failure{"invalid args for command " + name + ": expected a JSON object", 0,
                  ErrorKind::invalid_argument});
    return;
  }
  // The caller's context is const, so a copy carries the command name.
  CallContext called = context;
  called.command = name;
  found->second(args, called, std::move(reply));
}

// Returns a failure when the read is not declared and nothing when it is, so readers test it
// first. An unknown command also counts as undeclared. The kind is internal because the handler is
// at fault here, not the page's arguments.
std::optional<Failure> Arguments::undeclared(const char* name) const {
  const protocol::CommandSpec* spec = protocol::find_command(command_);
  if (spec && protocol::declares_argument(*spec, name)) return std::nullopt;
  return Failure{"command `" + command_ + "` reads `" + name + "`, which the protocol table does not give it", 0,
                 ErrorKind::internal};
}

Failure Arguments::missing(const char* name) const {
  return Failure{"invalid args `" + std::string(name) + "` for command `" + command_ + "`: missing required key " +
                     name,
                 0, ErrorKind::invalid_argument};
}

Failure Arguments::mistyped(const char* name, const char* expected) const {
  return Failure{"invalid args `" + std::string(name) + "` for command `" + command_ + "`: expected " + expected, 0,
                 ErrorKind::invalid_argument};
}

Outcome<std::string> Arguments::string(const char* name) const {
  if (auto wrong = undeclared(name)) return *wrong;
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  if (!found->is_string()) return mistyped(name, "a string");
  return found->get<std::string>();
}

Outcome<std::optional<std::string>> Arguments::optional_string(const char* name) const {
  if (auto wrong = undeclared(name)) return *wrong;
  const auto found = args_.find(name);
  // An absent key and an explicit null both mean no value; string() instead reports null as
  // mistyped.
  if (found == args_.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return mistyped(name, "a string or null");
  return std::optional<std::string>{found->get<std::string>()};
}

Outcome<bool> Arguments::boolean(const char* name) const {
  if (auto wrong = undeclared(name)) return *wrong;
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  if (!found->is_boolean()) return mistyped(name, "a boolean");
  return found->get<bool>();
}

Outcome<bool> Arguments::optional_boolean(const char* name, bool fallback) const {
  if (auto wrong = undeclared(name)) return *wrong;
  const auto found = args_.find(name);
  if (found == args_.end() || found->is_null()) return fallback;
  if (!found->is_boolean()) return mistyped(name, "a boolean");
  return found->get<bool>();
}

Outcome<double> Arguments::number(const char* name) const {
  if (auto wrong = undeclared(name)) return *wrong;
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  // Whole numbers pass too and are converted to double, which is exact only up to 2^53 in
  // magnitude.
  if (!found->is_number()) return mistyped(name, "a number");
  return found->get<double>();
}

Outcome<std::uint64_t> Arguments::unsigned_integer(const char* name) const {
  if (auto wrong = undeclared(name)) return *wrong;
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  // The JSON library keeps signed and unsigned integers apart. Parsed text such as 5 arrives
  // unsigned, but a value built from a C++ int is signed and is accepted below if not negative. So
  // -1 fails, and so does 3.0, which is stored as a float.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (!found->is_number_integer() || found->get<std::int64_t>() < 0) return mistyped(name, "a whole number from 0 up");
  return static_cast<std::uint64_t>(found->get<std::int64_t>());
}

}  // namespace tessel
