#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zarnu::os {

// Reads one environment variable; tests hand in their own table.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The XDG base folders: the variable when it holds an absolute path, else the
// default below HOME, else none.
std::optional<std::filesystem::path> user_data_home(const EnvLookup& env = process_env);
std::optional<std::filesystem::path> user_state_home(const EnvLookup& env = process_env);
std::optional<std::filesystem::path> user_config_home(const EnvLookup& env = process_env);

// The first folder of XDG_CONFIG_DIRS that is an absolute path, else /etc/xdg:
// the machine's configuration, which every user's session reads.
std::filesystem::path first_config_dir(const EnvLookup& env = process_env);

}  // namespace zarnu::os

namespace zarnu {

// The per-user data folder (settings, installation id, state files), or none
// when no home can be found. Nothing is created here.
std::optional<std::filesystem::path> app_data_folder(const os::EnvLookup& env = os::process_env);

// The per-user log folder that holds "zarnu.log".
std::optional<std::filesystem::path> app_log_folder(const os::EnvLookup& env = os::process_env);

}  // namespace zarnu
