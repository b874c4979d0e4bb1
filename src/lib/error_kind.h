#pragma once
// What went wrong, as the host tells the page (ErrorKind, from the protocol table): one name
// per reason a person could act on. Nothing on either side reads a failure's text.
#include <string_view>

#include "lib/protocol_table.h"

namespace tessel {

// The name on the wire ("disk_full").
std::string_view error_kind_name(ErrorKind kind);

// The kind of a system error number; 0 is `internal`.
ErrorKind kind_of_errno(int error_number);

}  // namespace tessel
