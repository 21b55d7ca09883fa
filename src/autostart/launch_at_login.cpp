/*
 * Turns launch at login on and off, and reports it, through os::StartupEntries, trying the machine
 * scope before the user scope. The LaunchAtLogin record holds either the entries or the error from
 * building them, and entries_of hands that error to each operation. register_launch_at_login
 * stores the record in the app state, and launch_at_login_state reads it back.
 */
#include "autostart/launch_at_login.hpp"

#include "os/current_executable.hpp"

namespace zarnu {

namespace {

using os::StartupScope;

// The entries, or why the launcher has none.
Result<os::StartupEntries*> entries_of(LaunchAtLogin& launcher) {
  if (!launcher.entries) return std::unexpected(launcher.entries.error());
  return launcher.entries->get();
}

}  // namespace

Status enable_launch_at_login(LaunchAtLogin& launcher) {
  auto entries = entries_of(launcher);
  if (!entries) return std::unexpected(entries.error());
  // The machine scope is tried first. Only a permission denial falls back to the user scope. Any
  // other error is returned as is.
  auto machine = (*entries)->write(StartupScope::Machine);
  if (machine) return {};
  if (!machine.error().permission_denied) return std::unexpected(std::move(machine.error().text));
  auto user = (*entries)->write(StartupScope::User);
  if (!user) return std::unexpected(std::move(user.error().text));
  return {};
}

Status disable_launch_at_login(LaunchAtLogin& launcher) {
  auto entries = entries_of(launcher);
  if (!entries) return std::unexpected(entries.error());
  auto machine = (*entries)->remove(StartupScope::Machine);
  // Removal is attempted in both scopes. A permission denial on the machine scope is tolerated,
  // and the user scope is then still cleared.
  if (!machine && !machine.error().permission_denied) return std::unexpected(std::move(machine.error().text));
  auto user = (*entries)->remove(StartupScope::User);
  if (!user) return std::unexpected(std::move(user.error().text));
  return {};
}

Result<bool> launch_at_login_enabled(LaunchAtLogin& launcher) {
  auto entries = entries_of(launcher);
  if (!entries) return std::unexpected(entries.error());
  auto exists = (*entries)->exists(StartupScope::Machine);
  // The user scope is only checked when the machine check succeeded and found nothing. An error
  // from the machine check skips it and is returned.
  if (exists && !*exists) exists = (*entries)->exists(StartupScope::User);
  if (!exists) return std::unexpected(std::move(exists.error().text));
  if (!*exists) return false;
  // Being switched off in either scope makes the answer false. For example, a machine entry that
  // exists while the user scope reports it switched off gives false.
  for (auto scope : {StartupScope::Machine, StartupScope::User}) {
    auto off = (*entries)->switched_off(scope);
    if (!off) return std::unexpected(std::move(off.error().text));
    if (*off) return false;
  }
  return true;
}

std::shared_ptr<LaunchAtLogin> launch_at_login_state(App& app) { return app.state().try_get<LaunchAtLogin>(); }

Result<std::unique_ptr<os::StartupEntries>> launch_at_login_entries(const AppConfig& config,
                                                                   std::vector<std::string> arguments,
                                                                   const os::EnvLookup& env) {
  auto executable = os::current_executable();
  if (!executable) return std::unexpected(executable.error());
  // Each entry starts the current executable with the given arguments. run.cpp passes "--hidden".
  return os::startup_entries({config.identifier, config.product_name, std::move(*executable), std::move(arguments)},
                             env);
}

void register_launch_at_login(App& app, Result<std::unique_ptr<os::StartupEntries>> entries) {
  app.state().manage(std::make_shared<LaunchAtLogin>(std::move(entries)));
}

}  // namespace zarnu
