#pragma once
// Launch at login: one entry in the system's lists of programs that start when
// a user logs in (os/startup_entries.hpp). The machine's list is tried first,
// so that an administrator's process starts the app for every user; an
// ordinary process, refused there, falls back to the user's own list.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "manifest/app_context.hpp"
#include "os/folders.hpp"
#include "os/startup_entries.hpp"
#include "platform/app.hpp"

namespace zarnu {

// The launcher, configured once at start-up and kept for the life of the
// process. When it could not be configured, every operation answers why.
struct LaunchAtLogin {
  Result<std::unique_ptr<os::StartupEntries>> entries;
};

// Writes the entry, switched on: into the machine's list, or, only when
// permission is refused there, into the user's. Nothing already written is
// taken back on a failure.
Status enable_launch_at_login(LaunchAtLogin& launcher);

// Deletes the entry from the machine's list (an absent entry is success) and
// then, when that succeeded or permission was refused, from the user's.
Status disable_launch_at_login(LaunchAtLogin& launcher);

// On when the entry is in either list and neither list marks it switched off.
// The user's list is read only when the machine's lacks the entry; both
// switches are read whichever list holds it.
Result<bool> launch_at_login_enabled(LaunchAtLogin& launcher);

// The registered launcher; none before `run` registered it.
std::shared_ptr<LaunchAtLogin> launch_at_login_state(App& app);

// The entries of this program: the product's name and identifier, the running
// executable and `arguments`.
Result<std::unique_ptr<os::StartupEntries>> launch_at_login_entries(const AppConfig& config,
                                                                   std::vector<std::string> arguments,
                                                                   const os::EnvLookup& env = os::process_env);

// Registers the launcher with the application (a second call keeps the first).
void register_launch_at_login(App& app, Result<std::unique_ptr<os::StartupEntries>> entries);

}  // namespace zarnu
