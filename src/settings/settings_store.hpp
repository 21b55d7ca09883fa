#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "base/json/decode.hpp"
#include "os/folders.hpp"
#include "platform/app.hpp"
#include "settings/settings.hpp"

namespace zarnu {

inline constexpr std::string_view kSettingsFileName = "settings.json";
// Below the temporary folder when the per-user data folder is unknown.
inline constexpr std::string_view kSettingsFallbackFolder = "zarnu-desktop";

// The one settings record of the process and the file it is written to,
// registered in the application's state registry at set-up.
class SettingsStore {
 public:
  // Without a file every write fails; see settings_file_for.
  SettingsStore(std::optional<std::filesystem::path> file, Settings settings)
      : file_(std::move(file)), settings_(std::move(settings)) {}

  const std::optional<std::filesystem::path>& file() const { return file_; }

  // A copy taken under the lock.
  Settings snapshot() const;

  // Merges the patch into the record, decodes the result, writes the file and
  // only then replaces the record, all under the lock. The error is
  // "invalid settings: {}" or the failed write's text; nothing changes then.
  friend Result<Settings> apply_settings_patch(SettingsStore& store, Json patch);

 private:
  const std::optional<std::filesystem::path> file_;
  mutable std::mutex mutex_;
  Settings settings_;
};

Result<Settings> apply_settings_patch(SettingsStore& store, Json patch);

// Where "settings.json" lives: the per-user data folder, or this user's
// private "zarnu-desktop" in the temporary folder when that is unknown. None
// when the fallback belongs to someone else. Creates the folder.
std::optional<std::filesystem::path> settings_file_for(const os::EnvLookup& env = os::process_env);

// Reads the record from the file, falling back to the defaults on any failure
// without touching the file. A file that is there but cannot be read or
// decoded is named in a warning with the cause; a missing one is not.
std::shared_ptr<SettingsStore> load_settings_from(std::optional<std::filesystem::path> file);

// The set-up step's loader: settings_file_for, then load_settings_from.
std::shared_ptr<SettingsStore> load_settings(const os::EnvLookup& env = os::process_env);

// A copy of the current record; the defaults before a store is registered.
Settings settings_snapshot(const AppHandle& app);

}  // namespace zarnu
