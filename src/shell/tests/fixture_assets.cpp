/*
 * Builds the small site that the store and server tests share, once as plain files and once as a
 * table of Brotli streams. fixture_table() compresses what fixture_files() lists, in the same
 * order, so a test can serve the table and compare the answers with the plain content. Both are
 * function-local statics, built on first use and kept until the program ends, which keeps the
 * table's raw pointers valid.
 */
#include "shell/tests/fixture_assets.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

namespace tessel::fixture {

namespace {

// Deterministic bytes of every value, NULs included, and poorly compressible: a 64 KiB
// decode buffer has to be refilled several times.
std::string binary_blob(std::size_t size) {
  std::string out(size, '\0');
  // The xorshift state has to start at a nonzero value: from zero, each shift and XOR would give
  // zero again and the blob would be all NULs.
  std::uint32_t state = 2463534242u;
  for (auto& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xff);
  }
  return out;
}

}  // namespace

const std::vector<FixtureFile>& fixture_files() {
  static const std::vector<FixtureFile> files = {
      {"/index.html",
       "<!doctype html><html><head>"
       "<script type=\"module\" src=\"./assets/index-AbC123.js\"></script>"
       "<link rel=\"stylesheet\" href=\"./assets/index-XyZ789.css\">"
       "</head><body><div id=\"root\"></div></body></html>\n"},
      {"/assets/index-AbC123.js", "console.log(\"fixture script\");\n"},
      {"/assets/index-XyZ789.css", "body { margin: 0; }\n"},
      {"/docs.html", "<p>docs page</p>\n"},
      {"/guide/index.html", "<p>guide index</p>\n"},
      // Both candidates exist: the ".html" form must win.
      {"/both.html", "<p>both as html</p>\n"},
      {"/both/index.html", "<p>both as folder</p>\n"},
      {"/data.json", "{\"ok\":true}\n"},
      {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
      {"/empty.txt", ""},
      {"/fonts/inter.woff2", binary_blob(300 * 1024)},
  };
  return files;
}

std::string brotli_compress(std::string_view data) {
  // `size` goes in as the capacity of the buffer and comes back as the length written, so the
  // string is cut to it afterwards. Without that cut, the padding would count as bytes after the
  // stream.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

const std::vector<EmbeddedAsset>& fixture_table() {
  // Owns the compressed bytes the table points at. It must be complete before the table is built
  // and never change after, since a reallocation could leave those pointers dangling.
  static const std::vector<std::string> compressed = [] {
    std::vector<std::string> out;
    for (const auto& file : fixture_files()) out.push_back(brotli_compress(file.content));
    return out;
  }();
  static const std::vector<EmbeddedAsset> table = [] {
    std::vector<EmbeddedAsset> out;
    for (std::size_t i = 0; i < fixture_files().size(); ++i)
      out.push_back({fixture_files()[i].path.c_str(),
                     reinterpret_cast<const unsigned char*>(compressed[i].data()),
                     compressed[i].size()});
    return out;
  }();
  return table;
}

}  // namespace tessel::fixture
