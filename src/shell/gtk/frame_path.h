#pragma once
// How the page's frames reach the window.
#include <webkit/webkit.h>

namespace tessel {

// Without a GPU (no DRM render node), WebKit's compositing runs on a software GL and makes each
// key press slower and each window heavier than painting the page straight into the window's
// buffer; with one, compositing stays on. For settings a view has not been built with yet.
void choose_frame_path(WebKitSettings* settings);

}  // namespace tessel
