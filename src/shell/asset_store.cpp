/*
 * Unpacks the page files embedded in the executable and answers URL paths from them. from_table
 * decompresses every entry into a map and refuses the whole table over one bad entry, so a store
 * it returns has index.html. resolve relies on that for its last resort, and takes the content
 * type from the entry found, not from the request. The path and body it returns are views into the
 * store, valid only while the store lives.
 */
#include "shell/asset_store.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace tessel {

namespace {

constexpr std::string_view kIndexPath = "/index.html";

// Only the last path segment is searched, so "/v1.2/app" has no extension although a folder name
// contains a dot.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Outcome<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return Failure{"cannot create a Brotli decoder"};

  std::string out;
  std::array<unsigned char, 64 * 1024> buffer;
  std::size_t available_in = size;
  const std::uint8_t* next_in = data;
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Taken before the result is examined, because the final call can deliver output together with
    // success. What is left in available_out is the unused part of the buffer.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return Failure{"trailing bytes after the Brotli stream"};
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Goes round the outer loop with an emptied buffer; available_in and next_in keep their
        // place in the input.
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The whole input was offered from the first call, so a wish for more means the stream was
        // cut short.
        return Failure{"truncated Brotli stream"};
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return Failure{std::string("corrupt Brotli stream: ") +
                       BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
    }
  }
}

Outcome<AssetStore> AssetStore::from_table(const EmbeddedAsset* table, std::size_t count) {
  AssetStore store;
  for (std::size_t i = 0; i < count; ++i) {
    const EmbeddedAsset& asset = table[i];
    if (asset.path == nullptr || asset.path[0] != '/')
      return Failure{"embedded page file " + std::to_string(i) + " has no absolute URL path"};
    auto body = brotli_decompress(asset.data, asset.size);
    if (!body) return Failure{std::string("embedded page file ") + asset.path + ": " + body.error()};
    // emplace leaves an existing entry alone and reports false, which is how a repeated path is
    // noticed.
    if (!store.files_.emplace(asset.path, std::move(body.value())).second)
      return Failure{std::string("embedded page file ") + asset.path + " appears twice"};
  }
  if (store.find(kIndexPath) == nullptr)
    return Failure{"the embedded page has no /index.html"};
  return store;
}

Outcome<AssetStore> AssetStore::embedded() {
  return from_table(kEmbeddedAssets, kEmbeddedAssetCount);
}

const std::string* AssetStore::find(std::string_view path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

ServedAsset AssetStore::resolve(std::string_view request_path) const {
  // The path must be in the map, as the iterator is used unchecked: callers either look it up
  // first or pass the index that from_table requires. The views refer to the map's own key and
  // value, so they stay valid after a temporary candidate string is gone.
  auto served = [this](std::string_view path) -> ServedAsset {
    const auto it = files_.find(path);
    return {it->first, it->second, mime_type_for(it->first)};
  };
  if (request_path == "/") return served(kIndexPath);
  if (find(request_path)) return served(request_path);
  // "/about" is tried as "/about.html", then as "/about/index.html".
  for (std::string_view suffix : {std::string_view(".html"), std::string_view("/index.html")}) {
    std::string candidate(request_path);
    candidate += suffix;
    if (find(candidate)) return served(candidate);
  }
  return served(kIndexPath);
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"wasm", "application/wasm"},
  };
  // A path without an extension gives an empty string, which matches no entry and falls through to
  // the generic binary type.
  const auto ext = extension_of(path);
  for (const auto& [known, type] : kTypes)
    if (equals_ignoring_case(ext, known)) return type;
  return "application/octet-stream";
}

}  // namespace tessel
