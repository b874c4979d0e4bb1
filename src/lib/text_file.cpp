#include "lib/text_file.h"

#include <fstream>

namespace tessel {

bool looks_binary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buffer[8192];
  in.read(buffer, sizeof buffer);
  const std::streamsize count = in.gcount();
  for (std::streamsize i = 0; i < count; ++i)
    if (buffer[i] == '\0') return true;
  return false;
}

}  // namespace tessel
