#pragma once
// Where file dialogs start: beside the document, else where the user last went, else the
// Documents folder, else home; never the process's working folder.
#include <optional>
#include <string>

#include "lib/windows.h"

namespace tessel {

class DialogFolders {
 public:
  // `document_path` is empty for a document without a file.
  std::string start_folder(const std::string& document_path, const EnvLookup& env) const;
  // A chosen file's folder, or a chosen folder itself.
  void remember(const std::string& chosen, bool is_folder);

 private:
  std::optional<std::string> last_;
};

}  // namespace tessel
