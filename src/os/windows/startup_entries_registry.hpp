#pragma once
// Launch at login on Windows: a text value in the "Run" key of a hive, named
// after the product, whose data is the program's command line. The machine's
// list is below HKEY_LOCAL_MACHINE, the user's below HKEY_CURRENT_USER. Task
// Manager switches an entry off in the hive's "StartupApproved\Run" key,
// with a binary value of the same name.
#include <windows.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "os/startup_entries.hpp"
#include "os/windows/registry_key.hpp"

namespace zarnu::os {

inline constexpr wchar_t kRunKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupApprovedKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The approval value that marks an entry as switched on.
inline constexpr std::array<std::uint8_t, 12> kStartupApprovedOn{0x02};

// How the entries reach the registry: open_registry_key's contract. Tests put
// a refusal of one hive in front of the real registry.
using RegistryOpener =
    std::function<std::expected<RegistryKey, LSTATUS>(HKEY root, const std::wstring& path, REGSAM access, bool create)>;

// The entries of `program` in both hives.
std::unique_ptr<StartupEntries> registry_startup_entries(StartupProgram program,
                                                         RegistryOpener open = open_registry_key);

// The entry's data: the quoted executable path, then each argument after a blank.
std::wstring startup_command_line(const StartupProgram& program);

// Whether an approval value switches the entry off: its last 8 bytes are not
// all zero. A shorter value switches nothing.
bool startup_approval_switched_off(const RegistryValue& value);

}  // namespace zarnu::os
