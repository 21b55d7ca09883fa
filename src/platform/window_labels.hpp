#pragma once
#include <string_view>

namespace zarnu {

// Every cross-feature window operation finds its window by one of these.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kDisplayWindowLabel = "display";

// The one notification-area icon.
inline constexpr std::string_view kTrayIconId = "main";

}  // namespace zarnu
