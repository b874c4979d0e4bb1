#pragma once
// A small page of our own for the asset-store and server tests: the same shape as the real
// build (index.html, hashed script and style sheet) plus files that exercise the fallbacks,
// MIME types and binary data.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_store.h"

namespace tessel::fixture {

struct FixtureFile {
  std::string path;
  std::string content;
};

// The plain files, in table order.
const std::vector<FixtureFile>& fixture_files();

// The same files Brotli-compressed, as a table like the generated one.
const std::vector<EmbeddedAsset>& fixture_table();

// Compresses with the same settings as the build tool.
std::string brotli_compress(std::string_view data);

}  // namespace tessel::fixture
