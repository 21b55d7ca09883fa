/*
 * Creates or reuses a folder that only its owner can reach, and finds the temporary folder.
 * private_folder_in creates the folder with an owner-only descriptor and then opens it without
 * following links. It refuses a reparse point or a non-folder, checks that the owner is the
 * current user or the default owner, and finally replaces the access list with the protected
 * owner-only one. An existing folder can be reused because these checks run on the same handle
 * whose access is narrowed.
 */
#include "os/private_folder.hpp"

#include <windows.h>
#include <aclapi.h>

#include "os/os_error.hpp"
#include "os/windows/unique_handle.hpp"
#include "os/windows/user_sid.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

std::unexpected<std::string> failure(DWORD code) { return std::unexpected(os_error_text(static_cast<int>(code))); }

// GetTempPath2W gives SYSTEM processes a folder of their own; older systems
// lack it.
DWORD system_temp_path(DWORD size, wchar_t* buffer) {
  using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, wchar_t*);
  // Looked up once per process; when the lookup gives null, the call falls back to GetTempPathW.
  static const auto get_temp_path2 = reinterpret_cast<GetTempPath2Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  return get_temp_path2 ? get_temp_path2(size, buffer) : ::GetTempPathW(size, buffer);
}

bool owned_by_us(PSID owner) {
  if (!owner) return false;
  for (const auto& candidate : {current_user_sid(), current_default_owner_sid()}) {
    if (candidate && ::EqualSid(owner, const_cast<BYTE*>(candidate->data()))) return true;
  }
  return false;
}

}  // namespace

// The system decides the temporary folder on Windows; the environment is not read.
std::filesystem::path temp_folder(const EnvLookup&) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = system_temp_path(MAX_PATH + 1, buffer);
  // A result over MAX_PATH is the size the path would need, so both zero and an overlong path take
  // the fallback.
  if (length == 0 || length > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
  return std::filesystem::path(std::wstring(buffer, length));
}

Result<std::filesystem::path> private_folder_in(const std::filesystem::path& parent, std::string_view name) {
  const auto folder = parent / to_wide(name);
  OwnerOnlySecurity security;
  if (!security) return failure(ERROR_ACCESS_DENIED);
  // An existing folder is accepted here, and the checks below decide whether it may be used.
  if (!::CreateDirectoryW(folder.c_str(), security.attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return failure(::GetLastError());

  // Opened as the link itself, so that what is checked is what is narrowed.
  UniqueHandle handle(::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return failure(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return failure(::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return failure(ERROR_ACCESS_DENIED);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return failure(ERROR_DIRECTORY);

  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                       nullptr, nullptr, &descriptor);
  // The owner pointer points into the descriptor, so the comparison is made before the descriptor
  // is freed.
  const bool ours = read == ERROR_SUCCESS && owned_by_us(owner);
  if (descriptor) ::LocalFree(descriptor);
  if (read != ERROR_SUCCESS) return failure(read);
  if (!ours) return failure(ERROR_ACCESS_DENIED);

  // The protected flag stops entries from the parent folder from being inherited, leaving only the
  // owner-only list.
  const DWORD narrowed = ::SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, security.dacl(), nullptr);
  if (narrowed != ERROR_SUCCESS) return failure(narrowed);
  return folder;
}

}  // namespace zarnu::os
