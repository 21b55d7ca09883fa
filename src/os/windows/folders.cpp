/*
 * Provides environment lookups and the per-user folders on Windows. process_env reads a variable
 * through a wide buffer that grows as needed. app_data_folder and app_log_folder append the app
 * identifier to the roaming or local known folder and ignore the EnvLookup they are given.
 */
#include "os/folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "base/identity.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

std::optional<std::string> process_env(const char* name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    // Clearing the last error first tells an empty variable, which also returns zero, apart from a
    // missing one.
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small a buffer is answered with the size it needs, zero included.
    if (length < value.size()) {
      value.resize(length);
      return to_utf8(value);
    }
    // The reported size includes the zero: a 300-unit value first returns 301, the buffer grows to
    // 301, and the next call returns 300.
    value.resize(length);
  }
}

namespace {

struct CoTaskMemFree_ {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  // The returned path is taken into ownership and freed even when the call failed.
  std::unique_ptr<wchar_t, CoTaskMemFree_> path(raw);
  if (FAILED(result) || !path || !*path) return std::nullopt;
  return std::filesystem::path(path.get());
}

}  // namespace

}  // namespace zarnu::os

namespace zarnu {

// The known folders are the user's; the environment is not consulted.
std::optional<std::filesystem::path> app_data_folder(const os::EnvLookup&) {
  auto roaming = os::known_folder(FOLDERID_RoamingAppData);
  if (!roaming) return std::nullopt;
  return *roaming / kAppIdentifier;
}

std::optional<std::filesystem::path> app_log_folder(const os::EnvLookup&) {
  auto local = os::known_folder(FOLDERID_LocalAppData);
  if (!local) return std::nullopt;
  return *local / kAppIdentifier / "logs";
}

}  // namespace zarnu
