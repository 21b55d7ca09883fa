/*
 * Keeps a program's launch-at-login entry in a hive's Run key and reads Task Manager's switch for
 * it. RegistryStartupEntries fixes the value name and command line at construction. Each call then
 * opens the hive's key afresh through the opener it was given, and maps a missing key or value to
 * "nothing there" rather than to an error.
 */
#include "os/windows/startup_entries_registry.hpp"

#include <algorithm>

#include "os/os_error.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

// The panel reads a registry failure as the system's message and the code
// wrapped as an HRESULT.
StartupError registry_error(LSTATUS status) {
  // The flag is set only for ERROR_ACCESS_DENIED.
  return {os_error_text(static_cast<int>(HRESULT_FROM_WIN32(static_cast<unsigned long>(status)))),
          status == ERROR_ACCESS_DENIED};
}

HKEY hive(StartupScope scope) { return scope == StartupScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

class RegistryStartupEntries final : public StartupEntries {
 public:
  RegistryStartupEntries(StartupProgram program, RegistryOpener open)
      : value_name_(to_wide(program.name)), command_line_(startup_command_line(program)), open_(std::move(open)) {}

  StartupResult<void> write(StartupScope scope) override {
    // The Run key is created if absent, so a first write succeeds in a hive that lacks it; the
    // approval key below is opened without creating it.
    auto run = open_(hive(scope), kRunKeyPath, KEY_READ | KEY_WRITE, true);
    if (!run) return std::unexpected(registry_error(run.error()));
    if (LSTATUS status = set_registry_text(run->get(), value_name_, command_line_); status != ERROR_SUCCESS)
      return std::unexpected(registry_error(status));
    // Only where Task Manager keeps its switches: a hive without them has
    // nothing that could hold the entry off.
    auto approval = open_(hive(scope), kStartupApprovedKeyPath, KEY_WRITE, false);
    if (!approval) {
      if (registry_missing(approval.error())) return {};
      return std::unexpected(registry_error(approval.error()));
    }
    // The value written is 0x02 followed by eleven zero bytes, so startup_approval_switched_off
    // reads it as on.
    const LSTATUS status = ::RegSetValueExW(approval->get(), value_name_.c_str(), 0, REG_BINARY,
                                            kStartupApprovedOn.data(), kStartupApprovedOn.size());
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return {};
  }

  StartupResult<void> remove(StartupScope scope) override {
    // A missing key or value counts as removed, so a second removal also succeeds. Only the Run
    // value is deleted; any approval value stays.
    auto run = open_(hive(scope), kRunKeyPath, KEY_WRITE, false);
    if (!run) {
      if (registry_missing(run.error())) return {};
      return std::unexpected(registry_error(run.error()));
    }
    const LSTATUS status = ::RegDeleteValueW(run->get(), value_name_.c_str());
    if (status != ERROR_SUCCESS && !registry_missing(status)) return std::unexpected(registry_error(status));
    return {};
  }

  StartupResult<bool> exists(StartupScope scope) override {
    auto run = open_(hive(scope), kRunKeyPath, KEY_READ, false);
    if (!run) {
      if (registry_missing(run.error())) return false;
      return std::unexpected(registry_error(run.error()));
    }
    // Only the value's presence is asked for; its type and data are not read.
    const LSTATUS status = ::RegQueryValueExW(run->get(), value_name_.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) return true;
    if (registry_missing(status)) return false;
    return std::unexpected(registry_error(status));
  }

  StartupResult<bool> switched_off(StartupScope scope) override {
    auto approval = open_(hive(scope), kStartupApprovedKeyPath, KEY_READ, false);
    if (!approval) {
      // With no approval key or value, Task Manager has recorded no switch, so the entry counts as
      // on.
      if (registry_missing(approval.error())) return false;
      return std::unexpected(registry_error(approval.error()));
    }
    auto value = read_registry_value(approval->get(), value_name_);
    if (!value) {
      if (registry_missing(value.error())) return false;
      return std::unexpected(registry_error(value.error()));
    }
    return startup_approval_switched_off(*value);
  }

 private:
  std::wstring value_name_;
  std::wstring command_line_;
  RegistryOpener open_;
};

}  // namespace

std::wstring startup_command_line(const StartupProgram& program) {
  // For an executable C:\A\z.exe and the argument --min, the line is "C:\A\z.exe" --min, with only
  // the path quoted.
  std::wstring line = L"\"" + program.executable.native() + L"\"";
  for (const auto& argument : program.arguments) line += L" " + to_wide(argument);
  return line;
}

bool startup_approval_switched_off(const RegistryValue& value) {
  // A 12-byte value of 0x03 followed by eleven zeros counts as on, since only the last 8 bytes are
  // read; any nonzero byte among them counts as off.
  if (value.bytes.size() < 8) return false;
  return std::any_of(value.bytes.end() - 8, value.bytes.end(), [](std::uint8_t byte) { return byte != 0; });
}

std::unique_ptr<StartupEntries> registry_startup_entries(StartupProgram program, RegistryOpener open) {
  return std::make_unique<RegistryStartupEntries>(std::move(program), std::move(open));
}

std::unique_ptr<StartupEntries> startup_entries(StartupProgram program, const EnvLookup&) {
  // The environment is not consulted here, and the default opener reaches the real registry.
  return registry_startup_entries(std::move(program));
}

}  // namespace zarnu::os
