#pragma once
// Picture data on the clipboard that WebKit cannot paste. WebKit reads a pasted picture through
// the image loaders GTK has, and Debian's GTK has none for WebP: a WebP picture copied from a
// browser or an image program pastes as nothing. The host reads such a clipboard itself, in
// place of WebKit's paste, and hands the bytes to the page, which stores them as any other
// pasted picture.
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace tessel {

// The picture taken off the clipboard, as a data URL of its own type.
using PastePicture = std::function<void(WebKitWebView* view, const std::string& data_url)>;

// Takes Ctrl+V and Shift+Insert in `view` when the clipboard holds only such a picture. Call it
// before anything else watches the view's keys: a press taken here never reaches the page.
void paste_unreadable_pictures(WebKitWebView* view, PastePicture paste);

// For the menu's Paste: true when the clipboard held such a picture and its paste has begun
// (the picture reaches the view's `paste` handler once read); false leaves the paste to WebKit.
bool paste_unreadable_picture(WebKitWebView* view);

}  // namespace tessel
