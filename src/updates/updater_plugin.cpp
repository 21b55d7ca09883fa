/*
 * Keeps the factory for updaters in the application's state registry and derives updater settings
 * from the manifest's "updater" plug-in section plus facts of this build. build_updater looks up
 * the registered factory, derives the settings and hands them over, so register_updater must run
 * before any check, and each call yields a separate updater.
 */
#include "updates/updater_plugin.hpp"

#include "build_config.hpp"
#include "manifest/app_context.hpp"
#include "os/os_version.hpp"

namespace zarnu::updates {

void register_updater(App& app, UpdaterFactory build) {
  // Wrapped in UpdaterPlugin so that try_get<UpdaterPlugin> finds it by that type.
  app.state().manage(std::make_shared<UpdaterPlugin>(UpdaterPlugin{std::move(build)}));
}

Result<os::UpdaterSettings> updater_settings(const App& app) {
  const auto& context = app.context();
  const Json& plugins = context.config.plugins;
  const auto updater = plugins.find("updater");
  // A missing section, or one that is not an object, fails the whole call.
  if (updater == plugins.end() || !updater->is_object())
    return std::unexpected(std::string("the manifest has no updater settings"));

  os::UpdaterSettings settings;
  // A missing or non-array "endpoints" leaves the list empty without an error, but one entry that
  // is not a text fails.
  if (auto endpoints = updater->find("endpoints"); endpoints != updater->end() && endpoints->is_array()) {
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return std::unexpected(std::string("an update endpoint is not a text"));
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  // A missing or non-text "pubkey" leaves the settings' own default in place.
  if (auto pubkey = updater->find("pubkey"); pubkey != updater->end() && pubkey->is_string())
    settings.pubkey = pubkey->get<std::string>();
  settings.current_version = context.package.version;
  settings.target = os::os_name();
  settings.arch = os::os_arch();
  settings.bundle_type = build::update_bundle_type;
  settings.max_package_bytes = build::update_max_download_bytes;
  settings.user_agent = "ZarnuUpdater/" + context.package.version.text();
  return settings;
}

Result<std::unique_ptr<os::Updater>> build_updater(App& app) {
  auto plugin = app.state().try_get<UpdaterPlugin>();
  // A registered plug-in whose factory is empty counts as not registered.
  if (!plugin || !plugin->build) return std::unexpected(std::string("the updater is not registered"));
  auto settings = updater_settings(app);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // The factory's own error, such as for settings it cannot use, passes through as it is.
  return plugin->build(std::move(*settings));
}

}  // namespace zarnu::updates
