/*
 * Reads security identifiers from process tokens and turns the current user's identifier into an
 * owner-only security descriptor. sid_of_process opens a token for query, and sid_of_token copies
 * the SID bytes out of the token information buffer, so the copy outlives both the handle and the
 * buffer. OwnerOnlySecurity builds its descriptor from the SID's text form; if any step fails, the
 * descriptor stays null and attributes() returns null.
 */
#include "os/windows/user_sid.hpp"

#include <sddl.h>

#include "os/windows/unique_handle.hpp"

namespace zarnu::os {

namespace {

std::optional<SidBytes> sid_of_token(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> info(size);
  if (!::GetTokenInformation(token, kind, info.data(), size, &size)) return std::nullopt;
  // TOKEN_USER and TOKEN_OWNER place their SID differently, so kind decides how the buffer is
  // read; any kind other than TokenUser is read as TOKEN_OWNER.
  PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
  if (!sid || !::IsValidSid(sid)) return std::nullopt;
  const DWORD length = ::GetLengthSid(sid);
  const auto* bytes = static_cast<const BYTE*>(sid);
  return SidBytes(bytes, bytes + length);
}

std::optional<SidBytes> sid_of_process(HANDLE process, TOKEN_INFORMATION_CLASS kind) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
  UniqueHandle token(raw);
  return sid_of_token(token.get(), kind);
}

}  // namespace

std::optional<SidBytes> current_user_sid() { return sid_of_process(::GetCurrentProcess(), TokenUser); }

std::optional<SidBytes> current_default_owner_sid() { return sid_of_process(::GetCurrentProcess(), TokenOwner); }

bool process_runs_as_current_user(DWORD process_id) {
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return false;
  auto theirs = sid_of_process(process.get(), TokenUser);
  auto ours = current_user_sid();
  // Gives false when the process cannot be opened or when either SID is missing, so an unknown
  // user never counts as a match.
  return theirs && ours && ::EqualSid(theirs->data(), ours->data());
}

std::optional<std::wstring> sid_text(const SidBytes& sid) {
  wchar_t* text = nullptr;
  // The system allocates the text; it is copied into out and then released with LocalFree.
  if (!::ConvertSidToStringSidW(const_cast<BYTE*>(sid.data()), &text)) return std::nullopt;
  std::wstring out(text);
  ::LocalFree(text);
  return out;
}

OwnerOnlySecurity::OwnerOnlySecurity() {
  auto user = current_user_sid();
  if (!user) return;
  auto text = sid_text(*user);
  if (!text) return;
  // Protected: nothing is inherited from the folder above; full access for
  // the user alone, handed on to what is created inside.
  const std::wstring sddl = L"D:P(A;OICI;GA;;;" + *text + L")";
  // If conversion fails, the descriptor is reset to null, so operator bool is false and
  // attributes() returns null even though attributes_ is filled in below.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
    descriptor_ = nullptr;
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
  if (descriptor_) ::LocalFree(descriptor_);
}

PACL OwnerOnlySecurity::dacl() const {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  // Returns null when there is no descriptor, when the query fails, or when the descriptor carries
  // no DACL.
  if (!descriptor_ || !::GetSecurityDescriptorDacl(descriptor_, &present, &acl, &defaulted) || !present) return nullptr;
  return acl;
}

}  // namespace zarnu::os
