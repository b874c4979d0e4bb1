#pragma once
// The page's only door to the host: named calls with a JSON object of arguments, answered
// with a JSON text or a failure. Every call is checked against the calling page's origin,
// the proof that our own server served it, and the permission the protocol table gives its
// name before its handler sees it; a name the table does not hold is refused.
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"
#include "lib/permissions.h"

namespace tessel {

struct CallContext {
  std::string label;     // the calling window
  std::string page_uri;  // the calling view's current document
  // The view's current document is one that our page server proved to have served; an
  // origin's name alone says nothing about who answered it.
  bool page_proven = false;
  // The command called, set by the router: handlers read their arguments under it.
  std::string command = {};
};

using Reply = std::function<void(Outcome<std::string>)>;  // JSON text, or a failure

// A failure as the page receives it: {"kind", "code", "detail"} and, when a copy of a file's
// old content was kept, "backup".
std::string failure_json(const Failure& failure);
using Handler = std::function<void(const nlohmann::json& args, const CallContext& context, Reply reply)>;

class CommandRouter {
 public:
  explicit CommandRouter(Capability capability) : capability_(std::move(capability)) {}

  // The handler of a command of the protocol table, under the permission the table gives it.
  void add(const std::string& name, Handler handler);
  // Answers exactly once, possibly later (dialogs).
  void call(const std::string& name, const nlohmann::json& args, const CallContext& context, Reply reply) const;
  // The names added so far, sorted.
  std::vector<std::string> names() const;
  // The table's commands that have no handler yet, in table order.
  std::vector<std::string> unhandled() const;

 private:
  Capability capability_;
  std::map<std::string, Handler> entries_;
};

// Typed reading of one call's arguments; failures name the command and the argument. Reading
// an argument the protocol table does not give the command is a fault of ours, and fails.
class Arguments {
 public:
  Arguments(std::string command, const nlohmann::json& args) : command_(std::move(command)), args_(args) {}

  Outcome<std::string> string(const char* name) const;
  Outcome<std::optional<std::string>> optional_string(const char* name) const;
  Outcome<bool> boolean(const char* name) const;
  Outcome<bool> optional_boolean(const char* name, bool fallback) const;
  Outcome<double> number(const char* name) const;
  // A whole number from 0 up (a size or an offset).
  Outcome<std::uint64_t> unsigned_integer(const char* name) const;

 private:
  Failure missing(const char* name) const;
  Failure mistyped(const char* name, const char* expected) const;
  // The argument is not in the table for this command.
  std::optional<Failure> undeclared(const char* name) const;
  std::string command_;
  const nlohmann::json& args_;
};

}  // namespace tessel
