#pragma once
// The built page carried inside the executable: Brotli-compressed files keyed by URL path,
// checked once when the store is built and decompressed per request, so the process never
// holds a second, unpacked copy of the page.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/outcome.h"

namespace tessel {

// One compressed page file; tables of these are generated at build time.
struct EmbeddedAsset {
  const char* path;  // URL path, "/index.html", "/assets/index-HASH.js"
  const unsigned char* data;
  std::size_t size;
};

// Defined by the generated source (see tools/embed_assets.cpp).
extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

struct ServedAsset {
  std::string_view path;  // the table entry that answered
  std::string body;
  std::string_view mime_type;
};

class AssetStore {
 public:
  // Checks that every entry decompresses. Fails on corrupt data, a duplicate path or a missing
  // "/index.html" (the fallback of every unknown path).
  static Outcome<AssetStore> from_table(const EmbeddedAsset* table, std::size_t count);
  static Outcome<AssetStore> embedded();

  // "/" is index.html; an unknown path is tried with ".html", then "/index.html" appended,
  // and is finally answered with index.html. Never fails.
  ServedAsset resolve(std::string_view request_path) const;

  // Exact lookup, no fallback: the file's bytes, decompressed anew.
  std::optional<std::string> find(std::string_view path) const;
  bool contains(std::string_view path) const { return files_.find(path) != files_.end(); }
  std::size_t size() const { return files_.size(); }

 private:
  AssetStore() = default;
  std::string body(const EmbeddedAsset& asset) const;
  std::map<std::string, EmbeddedAsset, std::less<>> files_;  // data outlives the store
};

// Content-Type for a path by its extension; text types carry charset=utf-8.
std::string_view mime_type_for(std::string_view path);

// Whole-buffer Brotli decoding; a failure names what went wrong.
Outcome<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

}  // namespace tessel
