#include <windows.h>

#include "os/os_version.hpp"

namespace zarnu::os {

std::optional<OsVersion> os_version() {
  // RtlGetVersion tells the truth where GetVersionEx answers what the
  // program's manifest claims to support.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  auto get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (!get_version) return std::nullopt;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version(&info) != 0) return std::nullopt;
  return OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

}  // namespace zarnu::os
