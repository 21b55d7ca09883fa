#pragma once
#include <string_view>

#include "build_config.hpp"

namespace zarnu {

// The identity fixed at build time. The configuration record and the folder
// resolution both read these, so they never disagree.
inline constexpr std::string_view kProductName = "Zarnu Tiv";
inline constexpr std::string_view kExecutableName = "zarnu-tiv";
inline constexpr std::string_view kAppVersion = build::version;
inline constexpr std::string_view kAppIdentifier = "app.zarnu.tiv.desktop";
// The URL scheme of deep links.
inline constexpr std::string_view kDeepLinkScheme = "zarnu-tiv";
// The title users read: the main window's title and the tray's plain tooltip.
// A zero-width non-joiner joins the two halves of the second word.
inline constexpr std::string_view kProductTitle = "زارنو کسب\u200cوکار";

}  // namespace zarnu
