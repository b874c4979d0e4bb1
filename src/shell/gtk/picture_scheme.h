#pragma once
// The `tessel-picture:` address scheme: pictures written as paths in a document, served to
// its window's page from the document's folder tree and the folders of files the user opened.
#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <vector>

namespace tessel {

// Where a window's page may take pictures from.
struct PictureScope {
  bool known = false;           // the view is one of our windows
  std::string document_folder;  // empty for a document never saved
  std::vector<std::string> roots;
};

// Registers the scheme on the default web context (before the first view loads) and lets the
// page's policy name it. `scope_of` runs on the main thread.
void register_picture_scheme(std::function<PictureScope(WebKitWebView*)> scope_of);

}  // namespace tessel
