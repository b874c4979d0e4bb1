#pragma once
// Which files a document's link may hand to the desktop's default program.
#include <optional>
#include <string>

namespace tessel {

// Why `path` is not opened with the desktop's default program, or nothing when it may be.
// Only regular files are opened, and never a program: a link in a document someone sent must
// not run anything (an executable, a script, a launcher).
std::optional<std::string> default_program_refusal(const std::string& path);

}  // namespace tessel
