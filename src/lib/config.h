#pragma once
// Product configuration, fixed in the program. The one stored user choice, the appearance,
// lives in lib/appearance.h.
#include <cstdint>

namespace tessel::config {

inline constexpr const char* kProductName = "Tessel";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kIdentifier = "com.tessel.app";
inline constexpr const char* kDescription = "Tessel — a WYSIWYG Markdown editor";
// The page's address is the loopback address itself, not a name: a name may lead to
// addresses (::1 first, for WebKit) that this process does not hold.
inline constexpr const char* kHostName = "127.0.0.1";
// Shown in the About dialog when set; the project has not published either yet.
inline constexpr const char* kWebsite = "";
inline constexpr const char* kLicense = "";

inline constexpr int kWindowWidth = 760;
inline constexpr int kWindowHeight = 1020;
inline constexpr int kWindowMinWidth = 760;
inline constexpr int kWindowMinHeight = 500;

inline constexpr const char* kWelcomeMarker = ".welcomed";

}  // namespace tessel::config
