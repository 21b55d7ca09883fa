#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acl/permission_table.hpp"
#include "base/json/json.hpp"
#include "base/semantic_version.hpp"
#include "platform/platform.hpp"

namespace zarnu {

// Files compiled into the program and served on its own origin, by path
// ("/index.html").
using AssetMap = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// The configuration fixed at build time.
struct AppConfig {
  std::string product_name;
  std::string executable_name;
  std::string version;
  std::string identifier;
  std::string frontend_folder;
  std::vector<std::string> capabilities;
  std::vector<std::string> bundle_icons;
  // Settings of the features that read their own, keyed by feature
  // ("deep-link", "updater").
  Json plugins;
};

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Read-only after start-up; readers reach it through the application handle.
struct AppContext {
  AppConfig config;
  AssetMap assets;
  std::optional<RgbaImage> default_window_icon;
  PackageDetails package;
  PermissionTable permissions;
};

// The update endpoints of a build setting that lists them separated by blanks.
Json update_endpoints(std::string_view setting);

AppConfig app_config();
PackageDetails package_details();

// Builds the whole context. `icon_width` and `icon_height` are the screen's
// large icon size; 0 or less means 32. Never fails: an icon that cannot be
// loaded is logged and left out.
AppContext build_app_context(AssetMap assets, std::int32_t icon_width = 0, std::int32_t icon_height = 0);

}  // namespace zarnu
