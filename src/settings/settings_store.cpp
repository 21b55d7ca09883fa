#include "settings/settings_store.hpp"

#include <system_error>

#include "base/log.hpp"
#include "os/os_error.hpp"
#include "os/private_folder.hpp"
#include "os/whole_file.hpp"
#include "settings/merge_json.hpp"
#include "settings/settings_codec.hpp"

namespace zarnu {

namespace {

std::string unusable_settings_text(std::string_view cause) {
  return std::string(kSettingsFileName) + " cannot be used, starting with the default settings: " + std::string(cause);
}

}  // namespace

Settings SettingsStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

Result<Settings> apply_settings_patch(SettingsStore& store, Json patch) {
  std::lock_guard lock(store.mutex_);
  Json merged = settings_to_value(store.settings_);
  merge_json(merged, std::move(patch));
  auto decoded = settings_from_value(std::move(merged));
  if (!decoded) return std::unexpected("invalid settings: " + decoded.error());

  std::string text;
  write_settings_pretty(*decoded, text);
  // A store without a usable folder has nowhere safe to write.
  if (!store.file_) return std::unexpected(os::access_denied_text());
  if (auto written = os::write_whole_file(*store.file_, text); !written)
    return std::unexpected(std::move(written.error()));

  store.settings_ = *decoded;
  return decoded;
}

std::optional<std::filesystem::path> settings_file_for(const os::EnvLookup& env) {
  if (auto data_folder = app_data_folder(env)) {
    // A folder that cannot be created shows up as a failed read now and as
    // the write's own error later.
    std::error_code ignored;
    std::filesystem::create_directories(*data_folder, ignored);
    return *data_folder / kSettingsFileName;
  }
  auto fallback = os::private_folder_in(os::temp_folder(env), kSettingsFallbackFolder);
  if (!fallback) return std::nullopt;
  return *fallback / kSettingsFileName;
}

std::shared_ptr<SettingsStore> load_settings_from(std::optional<std::filesystem::path> file) {
  Settings settings;
  if (file) {
    // The defaults stand in for a file that cannot be used; the file is left
    // as it is for the user to look at until the next change replaces it.
    auto text = os::read_whole_file(*file);
    std::error_code missing;
    if (!text && !std::filesystem::exists(*file, missing) && !missing) {
      // No file yet: the defaults, nothing to say.
    } else if (!text) {
      log_message(LogLevel::Warn, kLogLib, unusable_settings_text(text.error()));
    } else if (auto read = read_settings(*text)) {
      settings = std::move(*read);
    } else {
      log_message(LogLevel::Warn, kLogLib, unusable_settings_text(read.error()));
    }
  }
  return std::make_shared<SettingsStore>(std::move(file), std::move(settings));
}

std::shared_ptr<SettingsStore> load_settings(const os::EnvLookup& env) {
  return load_settings_from(settings_file_for(env));
}

Settings settings_snapshot(const AppHandle& app) {
  if (app) {
    if (auto store = app->state().try_get<SettingsStore>()) return store->snapshot();
  }
  return Settings{};
}

}  // namespace zarnu
