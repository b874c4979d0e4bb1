#include "lib/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "lib/file_access.h"

namespace tessel {

namespace {

constexpr std::size_t kSniffBytes = 1024;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// "BM" alone would take a text file that starts with those letters: the header's own sizes
// must agree too.
bool is_bitmap(std::string_view head) {
  if (head.size() < 18 || !starts_with(head, "BM")) return false;
  const std::uint32_t header = little_endian_32(head, 14);
  return (header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124) &&
         little_endian_32(head, 10) >= 14 + header;
}

// An SVG file is text: its name says SVG and it opens with markup that holds an <svg element.
bool is_svg(std::string_view head, std::string_view file_name) {
  if (!ends_with_ignoring_case(file_name, ".svg")) return false;
  if (starts_with(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' || head.front() == '\n'))
    head.remove_prefix(1);
  if (!starts_with(head, "<")) return false;
  return head.find("<svg") != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; a '%' that starts no escape stays as written ("100%.png").
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// "scheme:" as URLs start; a Windows-like "C:" is not written in a Linux document's paths.
bool has_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos && slash < colon) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

bool has_parent_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

Outcome<std::string> real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return Failure{os_error_text(errno), errno};
  return std::string(resolved);
}

bool inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.size() > root.size() && starts_with(path, root) && path[root.size()] == '/';
}

std::string extension_for(const std::string& content_type) {
  if (content_type == "image/png") return ".png";
  if (content_type == "image/jpeg") return ".jpg";
  if (content_type == "image/gif") return ".gif";
  if (content_type == "image/webp") return ".webp";
  if (content_type == "image/bmp") return ".bmp";
  if (content_type == "image/x-icon") return ".ico";
  if (content_type == "image/avif") return ".avif";
  if (content_type == "image/svg+xml") return ".svg";
  return "";
}

// A name that reads well in a Markdown link: letters, digits, '.', '-', '_' and non-ASCII
// text kept; anything else (spaces, brackets, slashes) becomes '-'.
std::string tidy_stem(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of('/');
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  const std::size_t dot = suggested.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) suggested = suggested.substr(0, dot);
  std::string stem;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || byte >= 0x80;
    if (kept)
      stem += c;
    else if (stem.empty() || stem.back() != '-')
      stem += '-';
  }
  while (!stem.empty() && (stem.front() == '-' || stem.front() == '.')) stem.erase(stem.begin());
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  if (stem.size() > 60) stem.resize(60);
  return stem.empty() ? "pasted" : stem;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{os_error_text(errno), errno};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Done{};
}

struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

Failure os_failure(int error) { return Failure{os_error_text(error), error}; }

// The `images` folder beside the document, created when missing, opened without following a
// link someone else put there. Answers an open descriptor.
Outcome<int> open_picture_folder(const std::string& document_path, const OpenedFile* document) {
  const std::string parent = document_path.substr(0, document_path.find_last_of('/') + 1);
  const Descriptor dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return os_failure(errno);
  const Outcome<FileStamp> folder = stamp_of(dir.fd, "", false);
  if (!folder) return folder.failure();
  if (document && document->known && !(folder.value() == document->folder))
    return Failure{"the document\u2019s folder is not the one it was opened from; the picture was not stored", 0, ErrorKind::changed_on_disk};
  if (::mkdirat(dir.fd, kPictureFolder, 0755) != 0 && errno != EEXIST) return os_failure(errno);
  int images = ::openat(dir.fd, kPictureFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (images >= 0) return images;
  const int error = errno;
  struct stat info;
  if (::fstatat(dir.fd, kPictureFolder, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
    return os_failure(error);
  if (info.st_uid != ::geteuid()) {
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(dir.fd, kPictureFolder, target, sizeof target);
    return Failure{std::string("\u201c") + kPictureFolder + "\u201d beside the document is a link to \u201c" +
                       (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?") +
                       "\u201d that someone else made; the picture was not stored",
                   0, ErrorKind::changed_on_disk};
  }
  // A link of the user's own: where they chose to keep pictures.
  images = ::openat(dir.fd, kPictureFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (images < 0) return os_failure(errno);
  return images;
}

}  // namespace

std::string picture_content_type(std::string_view head, std::string_view file_name) {
  if (starts_with(head, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with(head, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return "image/gif";
  if (head.size() >= 12 && starts_with(head, "RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp" && (head.substr(8, 4) == "avif" || head.substr(8, 4) == "avis"))
    return "image/avif";
  if (head.size() >= 6 && starts_with(head, std::string_view("\0\0\1\0", 4)) && head[4] != 0) return "image/x-icon";
  if (is_bitmap(head)) return "image/bmp";
  if (is_svg(head, file_name)) return "image/svg+xml";
  return "";
}

Outcome<std::string> written_picture_address(std::string_view address) {
  const std::string prefix = std::string(kPictureScheme) + "://document/";
  if (!starts_with(address, prefix)) return Failure{"not a picture address", 0, ErrorKind::invalid_argument};
  address.remove_prefix(prefix.size());
  const std::size_t end = address.find_first_of("?#");
  if (end != std::string_view::npos) address = address.substr(0, end);
  std::string written = percent_decoded(address);
  if (written.empty()) return Failure{"empty picture address", 0, ErrorKind::invalid_argument};
  return written;
}

Outcome<std::string> picture_path(std::string_view written, const std::string& document_folder) {
  std::string_view reference = written;
  bool file_url = false;
  if (has_scheme(reference)) {
    if (!(reference.size() >= 7 && ends_with_ignoring_case(reference.substr(0, 7), "file://")))
      return Failure{"not a local picture", 0, ErrorKind::invalid_argument};
    reference.remove_prefix(7);
    // file:///path, or file://localhost/path
    if (starts_with(reference, "localhost/")) reference.remove_prefix(9);
    if (!starts_with(reference, "/")) return Failure{"not a local picture", 0, ErrorKind::invalid_argument};
    file_url = true;
  }
  const std::size_t end = reference.find_first_of("?#");
  if (end != std::string_view::npos) reference = reference.substr(0, end);
  const std::string path = percent_decoded(reference);
  if (path.empty()) return Failure{"empty picture path", 0, ErrorKind::invalid_argument};
  if (path.find('\0') != std::string::npos) return Failure{"picture path holds a NUL", 0, ErrorKind::invalid_argument};
  if (has_parent_segment(path)) return Failure{"picture path leaves its folder (..)", 0, ErrorKind::invalid_argument};
  if (path.front() == '/' || file_url) return path;
  if (document_folder.empty()) return Failure{"the document has no folder yet", 0, ErrorKind::invalid_argument};
  std::string relative = path;
  while (starts_with(relative, "./")) relative.erase(0, 2);
  return document_folder + (document_folder.back() == '/' ? "" : "/") + relative;
}

Outcome<PictureFile> read_picture(const std::string& path, const std::vector<std::string>& roots) {
  const auto real = real_path(path);
  if (!real) return real.failure();
  bool allowed = false;
  for (const auto& root : roots) {
    if (root.empty()) continue;
    const auto real_root = real_path(root);
    if (real_root && inside(real.value(), real_root.value())) {
      allowed = true;
      break;
    }
  }
  if (!allowed) return Failure{"picture lies outside the document's folder", EACCES};

  const int fd = ::open(real.value().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Failure{os_error_text(errno), errno};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0) return Failure{os_error_text(errno), errno};
  if (!S_ISREG(info.st_mode)) return Failure{"not a regular file", 0, ErrorKind::not_a_regular_file};
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxPictureBytes) return Failure{"picture too large", EFBIG};

  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{os_error_text(errno), errno};
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  std::string type = picture_content_type(std::string_view(bytes).substr(0, kSniffBytes), real.value());
  if (type.empty()) return Failure{"not a picture", 0, ErrorKind::invalid_argument};
  return PictureFile{std::move(type), std::move(bytes)};
}

Outcome<std::string> data_url_bytes(std::string_view data_url) {
  if (!starts_with(data_url, "data:")) return Failure{"not a data URL", 0, ErrorKind::invalid_argument};
  const std::size_t comma = data_url.find(',');
  if (comma == std::string_view::npos) return Failure{"not a data URL", 0, ErrorKind::invalid_argument};
  const std::string_view header = data_url.substr(0, comma);
  if (header.size() < 7 || header.substr(header.size() - 7) != ";base64") return Failure{"not a base64 data URL", 0, ErrorKind::invalid_argument};
  std::string bytes;
  bytes.reserve((data_url.size() - comma) / 4 * 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : data_url.substr(comma + 1)) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+' || c == '-') value = 62;
    else if (c == '/' || c == '_') value = 63;
    else if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
    else return Failure{"not a base64 data URL", 0, ErrorKind::invalid_argument};
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return bytes;
}

Outcome<std::string> store_picture(const std::string& document_path, std::string_view suggested_name,
                                   std::string_view bytes, const OpenedFile* document) {
  if (document_path.empty() || document_path.front() != '/' || document_path.find('\0') != std::string::npos)
    return Failure{"the document has no folder yet", 0, ErrorKind::invalid_argument};
  if (bytes.size() > kMaxPictureBytes) return Failure{"picture too large", EFBIG};
  const std::string type = picture_content_type(bytes.substr(0, kSniffBytes), suggested_name);
  if (type.empty()) return Failure{"not a picture", 0, ErrorKind::invalid_argument};

  const auto images = open_picture_folder(document_path, document);
  if (!images) return images.failure();
  const Descriptor folder(images.value());

  const std::string stem = tidy_stem(suggested_name);
  const std::string extension = extension_for(type);
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + extension;
    const int fd = ::openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Failure{os_error_text(errno), errno};
    }
    Status written = write_all(fd, bytes);
    if (written && ::close(fd) != 0) written = Failure{os_error_text(errno), errno};
    else if (!written) ::close(fd);
    if (!written) {
      ::unlinkat(folder.fd, name.c_str(), 0);
      return written.failure();
    }
    return std::string(kPictureFolder) + "/" + name;
  }
  return Failure{os_error_text(EEXIST), EEXIST};
}

}  // namespace tessel
