#pragma once
// The names the page and the host share, generated from protocol/page-protocol.json (which
// also gives the page its ui/session/protocol-table.ts): a command or an event is one entry
// there plus its handler.
#include <string_view>

#include "lib/protocol_table.h"

namespace tessel::protocol {

// The table's entry for a command; null for a name the table does not hold.
const CommandSpec* find_command(std::string_view name);

// Whether the table gives `command` an argument called `argument`.
bool declares_argument(const CommandSpec& command, std::string_view argument);

}  // namespace tessel::protocol
