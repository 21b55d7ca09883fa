/*
 * Exposes the launch-at-login record kept in the app state as the two commands. Both fail with the
 * same message when register_launch_at_login has stored no record.
 */
#include "autostart/autostart_commands.hpp"

#include "autostart/launch_at_login.hpp"

namespace zarnu {

namespace {

Result<std::shared_ptr<LaunchAtLogin>> launcher_of(App& app) {
  auto launcher = launch_at_login_state(app);
  if (!launcher) return std::unexpected(std::string("launch at login is not set up"));
  return launcher;
}

}  // namespace

Result<bool> get_autostart(App& app) {
  auto launcher = launcher_of(app);
  if (!launcher) return std::unexpected(launcher.error());
  return launch_at_login_enabled(**launcher);
}

Result<bool> set_autostart(App& app, bool enabled) {
  auto launcher = launcher_of(app);
  if (!launcher) return std::unexpected(launcher.error());
  auto changed = enabled ? enable_launch_at_login(**launcher) : disable_launch_at_login(**launcher);
  if (!changed) return std::unexpected(changed.error());
  // The answer is the state read back after the change, not the requested value.
  return launch_at_login_enabled(**launcher);
}

}  // namespace zarnu
