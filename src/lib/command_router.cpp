#include "lib/command_router.h"

namespace tessel {

void CommandRouter::add(const std::string& name, std::string permission, Handler handler) {
  entries_[name] = Entry{std::move(permission), std::move(handler)};
}

std::vector<std::string> CommandRouter::names() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

void CommandRouter::call(const std::string& name, const nlohmann::json& args, const CallContext& context,
                         Reply reply) const {
  if (!capability_.covers(context.page_uri)) {
    reply(Failure{"command " + name + " not allowed: the page's origin holds no permissions"});
    return;
  }
  if (!context.page_proven) {
    reply(Failure{"command " + name + " not allowed: the page did not come from this Tessel's page server"});
    return;
  }
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    reply(Failure{"command " + name + " not found"});
    return;
  }
  if (!capability_.grants(found->second.permission)) {
    reply(Failure{"command " + name + " not allowed: permission " + found->second.permission + " is not granted"});
    return;
  }
  if (!args.is_object()) {
    reply(Failure{"invalid args for command " + name + ": expected a JSON object"});
    return;
  }
  found->second.handler(args, context, std::move(reply));
}

Failure Arguments::missing(const char* name) const {
  return Failure{"invalid args `" + std::string(name) + "` for command `" + command_ + "`: missing required key " +
                 name};
}

Failure Arguments::mistyped(const char* name, const char* expected) const {
  return Failure{"invalid args `" + std::string(name) + "` for command `" + command_ + "`: expected " + expected};
}

Outcome<std::string> Arguments::string(const char* name) const {
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  if (!found->is_string()) return mistyped(name, "a string");
  return found->get<std::string>();
}

Outcome<std::optional<std::string>> Arguments::optional_string(const char* name) const {
  const auto found = args_.find(name);
  if (found == args_.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return mistyped(name, "a string or null");
  return std::optional<std::string>{found->get<std::string>()};
}

Outcome<bool> Arguments::boolean(const char* name) const {
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  if (!found->is_boolean()) return mistyped(name, "a boolean");
  return found->get<bool>();
}

Outcome<bool> Arguments::optional_boolean(const char* name, bool fallback) const {
  const auto found = args_.find(name);
  if (found == args_.end() || found->is_null()) return fallback;
  if (!found->is_boolean()) return mistyped(name, "a boolean");
  return found->get<bool>();
}

Outcome<double> Arguments::number(const char* name) const {
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  if (!found->is_number()) return mistyped(name, "a number");
  return found->get<double>();
}

Outcome<std::uint64_t> Arguments::unsigned_integer(const char* name) const {
  const auto found = args_.find(name);
  if (found == args_.end()) return missing(name);
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (!found->is_number_integer() || found->get<std::int64_t>() < 0) return mistyped(name, "a whole number from 0 up");
  return static_cast<std::uint64_t>(found->get<std::int64_t>());
}

}  // namespace tessel
