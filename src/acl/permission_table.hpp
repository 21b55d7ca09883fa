#pragma once
// The permission table: the permission groups as declared, and their
// resolution into the access map that the check consults for every call.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "acl/url_pattern.hpp"

namespace zarnu {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command or operation names
  std::vector<std::string> deny;
};

// Members are identifiers within the same group, or "<group>:<identifier>".
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionGroup {
  std::string name;
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
  std::optional<PermissionSet> default_set;  // identifier "default"
};

// Pages that the shell serves itself from the embedded assets.
struct LocalPages {
  friend bool operator==(const LocalPages&, const LocalPages&) = default;
};

struct AccessEntry {
  std::variant<LocalPages, UrlPattern> origin;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs; empty in every entry we build
  bool is_local() const { return std::holds_alternative<LocalPages>(origin); }
};

// Keys: the system's commands by bare name, framework operations as
// "<module>:<operation>".
using AccessMap = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

struct PermissionTable {
  std::map<std::string, PermissionGroup, std::less<>> groups;
  AccessMap access;
  AccessMap denied;
};

// A grant of permissions and sets to windows and origins; exists only while
// the table is built.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local = false;
  std::vector<std::string> remote_patterns;
  // A permission of the system's group by bare identifier; anything of another
  // group as "<group>:<identifier>".
  std::vector<std::string> grants;
};

// The name of the system's own permission group.
inline constexpr std::string_view kSystemGroup = "zarnu-tiv";

// The 17 commands of the system, in the order of the command table.
std::vector<std::string_view> system_commands();

// "allow-" followed by the command with each "_" written "-".
std::string allow_permission_id(std::string_view command);

// The declared groups: the system's, the framework's modules, its umbrella
// group and the plug-ins'.
std::map<std::string, PermissionGroup, std::less<>> declared_permission_groups();

// The enabled capabilities "boot" and "remote" for the given panel origin and
// development origin (each without a trailing "/").
std::vector<Capability> app_capabilities(std::string_view panel_origin,
                                         std::string_view dev_origin);

// Resolves capabilities against groups into the access and denied maps.
PermissionTable resolve_permissions(std::map<std::string, PermissionGroup, std::less<>> groups,
                                    const std::vector<Capability>& capabilities);

// The table built into the executable: the panel origin and development
// origin of the build settings.
PermissionTable build_permission_table();
// The same for other origins (tests build a loopback panel this way).
PermissionTable build_permission_table(std::string_view panel_origin,
                                       std::string_view dev_origin);

}  // namespace zarnu
