#include "lib/open_documents.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tessel {

std::string same_file_key(const std::string& path) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path).lexically_normal().string() : canonical.string();
}

void OpenDocuments::bind(const std::string& label, const std::string& path) {
  if (path.empty())
    keys_.erase(label);
  else
    keys_[label] = same_file_key(path);
}

std::optional<std::string> OpenDocuments::window_for(const std::string& path,
                                                     const std::vector<std::string>& open_labels) const {
  const std::string key = same_file_key(path);
  for (const auto& label : open_labels) {
    const auto found = keys_.find(label);
    if (found != keys_.end() && found->second == key) return label;
  }
  return std::nullopt;
}

}  // namespace tessel
