/*
 * Checks the in-memory store that the page server answers from: AssetStore::from_table decodes a
 * table of Brotli streams, and find, resolve and mime_type_for are then compared with the
 * fixture's plain files. The lookup tests each build a store of their own from the fixture table,
 * so none depends on what another did. The refusal test hands from_table broken tables and looks
 * for the reason in the error text. The last test leaves the fixture and opens the table embedded
 * in the executable, so it also judges the page build.
 */
#include "shell/asset_store.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/tests/fixture_assets.h"

namespace tessel {
namespace {

using fixture::brotli_compress;
using fixture::fixture_files;
using fixture::fixture_table;

// Throws instead of asserting, because GoogleTest's fatal assertions work only in functions that
// return void. A refused table then ends the calling test with the store's own message.
AssetStore fixture_store() {
  auto store = AssetStore::from_table(fixture_table().data(), fixture_table().size());
  if (!store) throw std::runtime_error("fixture table refused: " + store.error());
  return std::move(store.value());
}

// Comparing the sizes first catches entries the fixture never had, which the loop over the
// fixture's files could not notice.
TEST(AssetStore, DecompressesEveryFileToItsOriginalBytes) {
  const AssetStore store = fixture_store();
  ASSERT_EQ(store.size(), fixture_files().size());
  for (const auto& file : fixture_files()) {
    const std::string* body = store.find(file.path);
    ASSERT_NE(body, nullptr) << file.path;
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes; EXPECT_EQ would dump the
    // 300 KiB binary file into the log.
    EXPECT_TRUE(*body == file.content) << file.path << ": " << body->size() << " bytes, expected "
                                       << file.content.size();
  }
}

// The cases pin the order of the candidates: the exact path, then with ".html", then with
// "/index.html", and last the page itself. "/guide" misses the first two and is served from
// "/guide/index.html".
TEST(AssetStore, ResolvesRequestPaths) {
  const AssetStore store = fixture_store();
  const struct {
    // A std::string rather than a C string, so that a request can carry a NUL. Cut at its NUL,
    // "/docs\0.js" would become "/docs" and wrongly match "/docs.html".
    std::string request;
    std::string served;
  } cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-AbC123.js", "/assets/index-AbC123.js"},
      {"/docs", "/docs.html"},                // ".html" appended
      {"/guide", "/guide/index.html"},        // "/index.html" appended
      {"/both", "/both.html"},                // ".html" is tried first
      {"/both/index.html", "/both/index.html"},
      {"/missing", "/index.html"},            // nothing matches: the page itself
      {"/assets/missing.js", "/index.html"},
      {"/guide/", "/index.html"},             // "/guide/.html", "/guide//index.html": neither
      {"/index", "/index.html"},
      {"", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
      {"/assets/../../etc/passwd", "/index.html"},
      {"/assets/../docs.html", "/index.html"},  // no dot-segment folding: the table is exact
      {std::string("/docs\0.js", 9), "/index.html"},
      {std::string("/docs.html\0", 11), "/index.html"},
      {"/DOCS.HTML", "/index.html"},
      {std::string(100 * 1024, 'a'), "/index.html"},
  };
  for (const auto& c : cases) {
    const ServedAsset served = store.resolve(c.request);
    EXPECT_EQ(served.path, c.served) << "request " << c.request.substr(0, 60);
    EXPECT_EQ(served.body, *store.find(c.served)) << "request " << c.request.substr(0, 60);
    EXPECT_EQ(served.mime_type, mime_type_for(c.served));
  }
}

// The type depends on what follows the last dot of the last path segment, in either case of
// letters: "/photo.JPEG" is a JPEG, while "/folder.css/file" has no extension at all.
TEST(AssetStore, MimeTypesByExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AbC123.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-XyZ789.css", "text/css; charset=utf-8"},
      {"/logo.svg", "image/svg+xml; charset=utf-8"},
      {"/data.json", "application/json; charset=utf-8"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/picture.png", "image/png"},
      {"/photo.jpg", "image/jpeg"},
      {"/photo.JPEG", "image/jpeg"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/favicon.ico", "image/x-icon"},
      {"/archive.bin", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/folder.css/file", "application/octet-stream"},  // the dot is in a folder name
      {"/.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

TEST(AssetStore, RefusesBrokenTables) {
  // A sound entry that goes first in the two-entry tables, so that the second entry is what the
  // refusal must be about.
  const std::string index = brotli_compress("<!doctype html>");
  const std::string script = brotli_compress(std::string(5000, 'x') + "console.log(1)");
  // (Flipped bits inside a stream are not a reliable case: Brotli has no checksum.)
  const std::string truncated = script.substr(0, script.size() - 3);
  // The stream itself is complete here, so a decoder that stops at its end without checking for
  // leftover input would accept it.
  const std::string trailing = script + "junk";
  // The table entries only point into these strings, which therefore have to outlive `cases`.
  auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };

  const struct {
    const char* name;
    std::vector<EmbeddedAsset> table;
    const char* message_part;
  } cases[] = {
      {"truncated data",
       {{"/index.html", bytes(index), index.size()}, {"/app.js", bytes(truncated), truncated.size()}},
       "/app.js"},
      {"bytes after the stream",
       {{"/index.html", bytes(index), index.size()}, {"/app.js", bytes(trailing), trailing.size()}},
       "/app.js"},
      {"not compressed at all",
       {{"/index.html", bytes(index), index.size()},
        {"/plain.txt", reinterpret_cast<const unsigned char*>("plain text"), 10}},
       "/plain.txt"},
      {"no index.html", {{"/app.js", bytes(script), script.size()}}, "/index.html"},
      {"empty table", {}, "/index.html"},
      {"duplicate path",
       {{"/index.html", bytes(index), index.size()}, {"/index.html", bytes(index), index.size()}},
       "twice"},
      {"relative path",
       {{"/index.html", bytes(index), index.size()}, {"app.js", bytes(script), script.size()}},
       "URL path"},
  };
  for (const auto& c : cases) {
    const auto store = AssetStore::from_table(c.table.data(), c.table.size());
    // Fatal, because error() is read next and only a refused table has one.
    ASSERT_FALSE(store) << c.name;
    EXPECT_NE(store.error().find(c.message_part), std::string::npos)
        << c.name << ": " << store.error();
  }
}

// The page the build embedded: index.html is there and every asset it refers to resolves
// to a file of its own, with a type the browser will execute or apply.
TEST(AssetStore, EmbeddedPageIsComplete) {
  const auto store = AssetStore::embedded();
  ASSERT_TRUE(store) << store.error();
  const std::string* index = store.value().find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_NE(index->find("<html"), std::string::npos);

  // Captures the path without its leading "./", so "./assets/a.js" yields "assets/a.js" and
  // becomes "/assets/a.js" below. The pattern contains )" itself, hence the raw string's own
  // delimiter.
  const std::regex reference(R"re((?:src|href)="\./(assets/[^"]+)")re");
  int scripts = 0, styles = 0;
  for (std::sregex_iterator it(index->begin(), index->end(), reference), end; it != end; ++it) {
    const std::string path = "/" + (*it)[1].str();
    const ServedAsset served = store.value().resolve(path);
    // resolve() answers an unknown path with /index.html, so a missing asset shows up as a
    // different path and not as an error.
    EXPECT_EQ(served.path, path) << "index.html refers to a file the executable lacks";
    EXPECT_FALSE(served.body.empty()) << path;
    if (served.mime_type == mime_type_for(".js")) ++scripts;
    if (served.mime_type == mime_type_for(".css")) ++styles;
  }
  // Without these counts the test would pass on a page in which the pattern matches nothing.
  EXPECT_GE(scripts, 1);
  EXPECT_GE(styles, 1);
}

}  // namespace
}  // namespace tessel
