/*
 * Resolves the XDG base folders through an injected environment lookup and builds the app's data
 * and log folders below them. Each user folder takes its variable when that holds an absolute
 * path, else a fixed subpath of an absolute HOME, else none. The app folders pass a none through
 * unchanged. first_config_dir walks XDG_CONFIG_DIRS and falls back to /etc/xdg.
 */
#include "os/folders.hpp"

#include <cstdlib>

#include "base/identity.hpp"

namespace zarnu::os {

std::optional<std::string> process_env(const char* name) {
  // getenv is only read here; nothing in the process writes the environment
  // after start-up.
  const char* value = std::getenv(name);
  // An unset variable gives none. A set but empty one gives an empty string, which absolute_from
  // then treats like an unset one.
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

// XDG says a relative value is invalid and must be ignored, like an empty one.
std::optional<std::filesystem::path> absolute_from(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> xdg_home(const EnvLookup& env, const char* variable,
                                              const char* below_home) {
  if (auto path = absolute_from(env, variable)) return path;
  // Example: XDG_DATA_HOME unset or relative and HOME=/home/u gives /home/u/.local/share; a
  // relative HOME gives none.
  if (auto home = absolute_from(env, "HOME")) return *home / below_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_home(const EnvLookup& env) {
  return xdg_home(env, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> user_state_home(const EnvLookup& env) {
  return xdg_home(env, "XDG_STATE_HOME", ".local/state");
}

std::optional<std::filesystem::path> user_config_home(const EnvLookup& env) {
  return xdg_home(env, "XDG_CONFIG_HOME", ".config");
}

std::filesystem::path first_config_dir(const EnvLookup& env) {
  auto value = env("XDG_CONFIG_DIRS").value_or("");
  std::string_view rest = value;
  // Empty and relative entries are skipped. Example: "rel::/opt/xdg" returns /opt/xdg, and an
  // unset or all-relative value ends at /etc/xdg.
  while (!rest.empty()) {
    auto end = rest.find(':');
    std::filesystem::path folder(rest.substr(0, end));
    if (folder.is_absolute()) return folder;
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return "/etc/xdg";
}

}  // namespace zarnu::os

namespace zarnu {

std::optional<std::filesystem::path> app_data_folder(const os::EnvLookup& env) {
  auto base = os::user_data_home(env);
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<std::filesystem::path> app_log_folder(const os::EnvLookup& env) {
  auto base = os::user_state_home(env);
  if (!base) return std::nullopt;
  return *base / kAppIdentifier / "logs";
}

}  // namespace zarnu
