/*
 * Assembles the read-only application context from build-time constants: the configuration with
 * its plug-in settings, the package details, the embedded assets, the decoded default window icon
 * and the permission table. update_endpoints splits the build's endpoint setting into the
 * updater's endpoint list. package_details parses the fixed version and aborts when it is
 * malformed.
 */
#include "manifest/app_context.hpp"

#include <cstdlib>

#include "build_config.hpp"
#include "base/identity.hpp"
#include "manifest/embedded_icons.hpp"
#include "manifest/window_icon.hpp"

namespace zarnu {

Json update_endpoints(std::string_view setting) {
  // Blanks cannot stand in a URL, so they separate the endpoints.
  Json endpoints = Json::array();
  constexpr std::string_view kBlanks = " \t\r\n";
  std::size_t start = setting.find_first_not_of(kBlanks);
  while (start != std::string_view::npos) {
    const std::size_t end = setting.find_first_of(kBlanks, start);
    // When no blank follows, end is npos and substr takes the rest of the string.
    endpoints.push_back(std::string(setting.substr(start, end == std::string_view::npos ? end : end - start)));
    // find_first_not_of starting at npos returns npos, which ends the loop after the last
    // endpoint.
    start = setting.find_first_not_of(kBlanks, end);
  }
  return endpoints;
}

AppConfig app_config() {
  AppConfig config;
  config.product_name = kProductName;
  config.executable_name = kExecutableName;
  config.version = kAppVersion;
  config.identifier = kAppIdentifier;
  config.frontend_folder = "../boot";
  config.capabilities = {"boot", "remote"};
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.plugins = Json::object();
  config.plugins["deep-link"] = {{"desktop", {{"schemes", Json::array({std::string(kDeepLinkScheme)})}}}};
  config.plugins["updater"] = {{"endpoints", update_endpoints(build::update_endpoint)},
                               {"pubkey", build::update_pubkey},
                               {"windows", {{"installMode", "passive"}}}};
  return config;
}

PackageDetails package_details() {
  // The version is ours and fixed at build time; a malformed one is a build
  // mistake that no user can work around, so it stops the program at once.
  auto version = parse_semantic_version(kAppVersion);
  if (!version) std::abort();
  return PackageDetails{std::string(kProductName), std::move(*version), "Zarnu",
                        "Zarnu business panel for Windows and macOS", "zarnu-desktop"};
}

AppContext build_app_context(AssetMap assets, std::int32_t icon_width, std::int32_t icon_height) {
  AppContext context;
  context.config = app_config();
  context.assets = std::move(assets);
  // The sizes are passed on unchanged; load_window_icon turns 0 or less into 32 and gives no icon
  // on failure.
  context.default_window_icon = load_window_icon(embedded_window_icon_file(), icon_width, icon_height);
  context.package = package_details();
  context.permissions = build_permission_table();
  return context;
}

}  // namespace zarnu
