#include "settings/settings_commands.hpp"

#include <algorithm>
#include <vector>

#include "base/log.hpp"
#include "settings/settings_codec.hpp"
#include "settings/settings_store.hpp"

namespace zarnu {
namespace {

// Top-level keys in ascending byte order, comma-joined; empty unless the
// patch is an object.
std::string patch_keys(const Json& patch) {
  std::vector<std::string> keys;
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  std::string joined;
  for (const auto& key : keys) {
    if (!joined.empty()) joined += ',';
    joined += key;
  }
  return joined;
}

}  // namespace

Json get_settings(const AppHandle& app) { return settings_to_value(settings_snapshot(app)); }

Result<Json> set_settings(const AppHandle& app, Json patch,
                                              const CallerIdStarter& start_caller_id) {
  // Logged before anything is tested, so a rejected patch shows up too.
  log_message(LogLevel::Info, kLogLib, "settings changed: " + patch_keys(patch));

  auto store = app ? app->state().try_get<SettingsStore>() : nullptr;
  if (!store) return std::unexpected(std::string("settings are not loaded"));
  const CallerIdSettings before = store->snapshot().caller_id;

  auto changed = apply_settings_patch(*store, std::move(patch));
  if (!changed) return std::unexpected(std::move(changed.error()));

  if (changed->caller_id != before && start_caller_id) start_caller_id(app, changed->caller_id);
  return settings_to_value(*changed);
}

}  // namespace zarnu
