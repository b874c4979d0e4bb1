#pragma once
// The built page carried inside the executable: Brotli-compressed files keyed by URL path,
// decompressed once when the store is built and served from memory only.
#include <cstddef>
#include <map>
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
  std::string_view body;
  std::string_view mime_type;
};

class AssetStore {
 public:
  // Decompresses every entry. Fails on corrupt data, a duplicate path or a missing
  // "/index.html" (the fallback of every unknown path).
  static Outcome<AssetStore> from_table(const EmbeddedAsset* table, std::size_t count);
  static Outcome<AssetStore> embedded();

  // "/" is index.html; an unknown path is tried with ".html", then "/index.html" appended,
  // and is finally answered with index.html. Never fails.
  ServedAsset resolve(std::string_view request_path) const;

  // Exact lookup, no fallback.
  const std::string* find(std::string_view path) const;
  std::size_t size() const { return files_.size(); }

 private:
  AssetStore() = default;
  std::map<std::string, std::string, std::less<>> files_;
};

// Content-Type for a path by its extension; text types carry charset=utf-8.
std::string_view mime_type_for(std::string_view path);

// Whole-buffer Brotli decoding; a failure names what went wrong.
Outcome<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

}  // namespace tessel
