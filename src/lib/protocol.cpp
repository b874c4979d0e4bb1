/*
 * Looks names up by linear search in the generated command table.
 */
#include "lib/protocol.h"

#include <algorithm>

namespace tessel::protocol {

const CommandSpec* find_command(std::string_view name) {
  const auto found =
      std::find_if(kCommands.begin(), kCommands.end(), [name](const CommandSpec& spec) { return spec.name == name; });
  // The pointer leads into kCommands itself, so the caller does not own it.
  return found == kCommands.end() ? nullptr : &*found;
}

bool declares_argument(const CommandSpec& command, std::string_view argument) {
  return std::find(command.arguments.begin(), command.arguments.end(), argument) != command.arguments.end();
}

}  // namespace tessel::protocol
