#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zarnu::os {

// A security identifier copied out of a token, so that it outlives the token.
using SidBytes = std::vector<BYTE>;

// The user this process runs as.
std::optional<SidBytes> current_user_sid();

// The owner that this process gives to the objects it creates: the user, or
// for an elevated administrator the Administrators group.
std::optional<SidBytes> current_default_owner_sid();

// Whether the process with this id runs as the same user as this one; false
// whenever it cannot be told.
bool process_runs_as_current_user(DWORD process_id);

// "S-1-5-21-...", the text form that names and security descriptors use.
std::optional<std::wstring> sid_text(const SidBytes& sid);

// A security descriptor that lets only the current user in, to hand to a
// Create* call; none when the user cannot be found.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  explicit operator bool() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }
  // The descriptor's access list, owned by the descriptor.
  PACL dacl() const;

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace zarnu::os
