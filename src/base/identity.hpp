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

}  // namespace zarnu
