/*
 * Gathers the `app_info` reply: the package version, OS name, version and architecture, the
 * installation id and the build's panel address. `to_json` gives the reply camel-case keys.
 */
#include "identity/app_info.hpp"

#include "build_config.hpp"
#include "manifest/app_context.hpp"
#include "identity/installation_id.hpp"
#include "base/log.hpp"
#include "os/os_version.hpp"

namespace zarnu {

Json to_json(const AppInfo& info) {
  return Json{{"versionName", info.version_name}, {"versionCode", info.version_code},
              {"os", info.os},                    {"osVersion", info.os_version},
              {"arch", info.arch},                {"installationId", info.installation_id},
              {"panelUrl", info.panel_url},       {"debug", info.debug}};
}

std::uint64_t version_code(const SemanticVersion& version) {
  // Example: 2.3.4 gives 20304; a minor or patch above 99 spills into the next place.
  return version.major * 10000u + version.minor * 100u + version.patch;
}

AppInfo app_info(const AppHandle& app) {
  log_message(LogLevel::Info, kLogLib, "panel asked app_info");
  const SemanticVersion& version = app->context().package.version;
  AppInfo info;
  info.version_name = version.text();
  info.version_code = version_code(version);
  info.os = os::os_name();
  info.os_version = os::os_version_text(os::os_version());
  info.arch = os::os_arch();
  // The first call in a process may create and store the id, and ends the process if random bytes
  // cannot be had.
  info.installation_id = installation_id(app);
  info.panel_url = build::panel_url;
  return info;
}

}  // namespace zarnu
