#pragma once
// Pictures beside a document. The page shows a picture written as a path through an address
// of its own (`tessel-picture://document/<the path as written, encoded>`); the host answers it
// with an image file from the document's folder tree or a folder the user opened, and nothing
// else: never a Markdown file, a key or any other file the page could learn from. Pictures
// pasted or dropped into a saved document are stored as files in `images/` beside it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file_access.h"
#include "lib/outcome.h"

namespace tessel {

inline constexpr const char* kPictureScheme = "tessel-picture";
inline constexpr std::size_t kMaxPictureBytes = 64u << 20;
inline constexpr const char* kPictureFolder = "images";

// The image type of a file from its first bytes (and, for SVG, its name); empty when the
// bytes are not a picture.
std::string picture_content_type(std::string_view head, std::string_view file_name);

// The picture address as the document wrote it, from a `tessel-picture:` address.
Outcome<std::string> written_picture_address(std::string_view address);

// The file a picture address written in a document names: a relative path (against the
// document's folder), an absolute path or a `file:` URL; query and fragment are dropped and
// percent escapes decoded. Refused: other schemes, any `..` segment, a NUL, and a relative
// path when the document has no folder yet.
Outcome<std::string> picture_path(std::string_view written, const std::string& document_folder);

struct PictureFile {
  std::string content_type;
  std::string bytes;
};

// Reads a picture for display. Its real location (symbolic links resolved) must lie within
// one of `roots` (each resolved too), and it must be a regular file of at most
// kMaxPictureBytes whose content is an image.
Outcome<PictureFile> read_picture(const std::string& path, const std::vector<std::string>& roots);

// The bytes of a base64 `data:` URL ("data:image/png;base64,…").
Outcome<std::string> data_url_bytes(std::string_view data_url);

// Stores a picture in `images/` beside the document at `document_path` (creating the folder)
// under a new name made from `suggested_name`, never replacing a file. Answers the path to
// write in the document, relative to its folder ("images/pasted.png"). Refuses bytes that
// are not a picture. With a known `document`, the folder must still be the one the document
// was opened from. `images` may be a symbolic link only if this user made it: one that
// someone else planted is refused, naming where it points.
Outcome<std::string> store_picture(const std::string& document_path, std::string_view suggested_name,
                                   std::string_view bytes, const OpenedFile* document = nullptr);

}  // namespace tessel
