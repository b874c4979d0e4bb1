#pragma once
// Which window holds which file, so that opening a file that is already open presents its
// window instead of making a second one whose saves would overwrite the first one's.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

// The path with symbolic links and "." / ".." resolved as far as it exists.
std::string same_file_key(const std::string& path);

class OpenDocuments {
 public:
  // Main thread. An empty path unbinds the window.
  void bind(const std::string& label, const std::string& path);
  // The open window (one of `open_labels`) bound to the same file as `path`, if any.
  std::optional<std::string> window_for(const std::string& path, const std::vector<std::string>& open_labels) const;

 private:
  std::map<std::string, std::string> keys_;  // label → same_file_key
};

}  // namespace tessel
