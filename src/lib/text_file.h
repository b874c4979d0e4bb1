#pragma once
// Telling a text file from another kind before calling it badly encoded.
#include <string>

namespace tessel {

inline constexpr const char* kNotATextFile = "not a text file";

// True when the start of the file holds a NUL byte, which no text file has: pictures,
// archives, executables. False when the file cannot be read.
bool looks_binary(const std::string& path);

}  // namespace tessel
