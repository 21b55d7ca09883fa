#pragma once
// The operations that the web-view framework offers to pages, by module and
// plug-in, and which of them each module opens by default.
#include <span>
#include <string_view>

namespace zarnu::acl {

struct FrameworkModule {
  std::string_view name;  // also the permission group's name and the key prefix
  std::span<const std::string_view> operations;
  std::span<const std::string_view> defaults;  // operations its default set allows
};

// The nine core modules, in the order in which the umbrella default set takes
// their default sets.
std::span<const FrameworkModule> core_modules();
// The plug-ins (launch at login, deep links, logging, notifications, process
// control, updater, window state).
std::span<const FrameworkModule> plugin_modules();

// The umbrella group of all core modules together.
inline constexpr std::string_view kFrameworkGroup = "framework";
inline constexpr std::string_view kEventModule = "event";

}  // namespace zarnu::acl
