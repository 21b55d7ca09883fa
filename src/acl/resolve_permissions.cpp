/*
 * Resolves capabilities into the access and denied maps. For each capability, resolve_permissions
 * builds its AccessEntry list: local pages, if enabled, and each compiled URL pattern, all
 * carrying the capability's window globs. expand then turns the capability's grants into concrete
 * permissions by walking set membership recursively. The capability's entries are appended under
 * every command those permissions allow or deny. app_capabilities supplies the two built-in
 * capabilities, and build_permission_table chains them with the declared groups.
 */
#include <algorithm>

#include "build_config.hpp"
#include "acl/framework_modules.hpp"
#include "acl/permission_table.hpp"
#include "base/log.hpp"

namespace zarnu {
namespace {

using Groups = std::map<std::string, PermissionGroup, std::less<>>;

// Pointers into table.groups, which stays unchanged while resolve_permissions uses them.
struct ResolvedPermission {
  const PermissionGroup* group;
  const Permission* permission;
};

// Sets nest only a few levels deep; the limit keeps a mistaken cycle in the
// declarations from recursing without end.
constexpr int kMaxSetDepth = 16;

void expand(const Groups& groups, std::string_view reference, std::string_view current_group,
            int depth, std::vector<ResolvedPermission>& out) {
  std::string_view group_name = current_group;
  std::string_view identifier = reference;
  // Only the first ":" splits, so "a:b:c" looks up identifier "b:c" in group "a".
  if (auto colon = reference.find(':'); colon != std::string_view::npos) {
    group_name = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  auto group_it = groups.find(group_name);
  // Depth 0 is the grant itself; a chain deeper than 16 sets, or a cycle, stops here with an
  // error, keeping what was already collected in `out`.
  if (group_it == groups.end() || depth > kMaxSetDepth) {
    log_message(LogLevel::Error, kLogLib,
                "permission table: cannot resolve " + std::string(reference));
    return;
  }
  const PermissionGroup& group = group_it->second;
  // A permission takes precedence over a set with the same identifier.
  for (const Permission& permission : group.permissions) {
    if (permission.identifier == identifier) {
      out.push_back({&group, &permission});
      return;
    }
  }
  const PermissionSet* set = nullptr;
  // The default set is checked before named sets; among named sets the first with a matching
  // identifier is used.
  if (group.default_set && group.default_set->identifier == identifier) set = &*group.default_set;
  for (const PermissionSet& candidate : group.sets) {
    if (!set && candidate.identifier == identifier) set = &candidate;
  }
  if (!set) {
    log_message(LogLevel::Error, kLogLib,
                "permission table: no permission or set " + std::string(reference));
    return;
  }
  for (const std::string& member : set->members) {
    // Members resolve relative to the set's own group, so a bare member of a module's set names
    // that module's permission.
    expand(groups, member, group.name, depth + 1, out);
  }
}

std::string command_key(const PermissionGroup& group, std::string_view command) {
  // Example: system command "notify" is keyed "notify"; operation "op" of group "m" is keyed
  // "m:op".
  if (group.name == kSystemGroup) return std::string(command);
  return group.name + ":" + std::string(command);
}

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::vector<Capability> app_capabilities(std::string_view panel_origin,
                                         std::string_view dev_origin) {
  Capability boot;
  boot.identifier = "boot";
  boot.windows = {"main"};
  boot.local = true;
  // boot admits only the main window and grants the framework umbrella's default set.
  boot.grants = {std::string(acl::kFrameworkGroup) + ":default"};

  Capability remote;
  remote.identifier = "remote";
  remote.windows = {"display", "main"};
  remote.local = true;
  // Both the panel origin and the development origin admit every path below them.
  remote.remote_patterns = {without_trailing_slashes(panel_origin) + "/*",
                            without_trailing_slashes(dev_origin) + "/*"};
  for (std::string_view command : system_commands()) {
    remote.grants.push_back(allow_permission_id(command));
  }
  // The event module's default set is referenced with its group qualifier, since grants otherwise
  // resolve in the system group.
  remote.grants.push_back(std::string(acl::kEventModule) + ":default");
  return {std::move(boot), std::move(remote)};
}

PermissionTable resolve_permissions(Groups groups, const std::vector<Capability>& capabilities) {
  PermissionTable table;
  table.groups = std::move(groups);

  std::vector<const Capability*> ordered;
  for (const Capability& capability : capabilities) ordered.push_back(&capability);
  // Sorting by identifier fixes the order entries are appended in ("boot" before "remote"),
  // whatever order capabilities arrive in; stable_sort keeps equal identifiers in their given
  // order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Capability* a, const Capability* b) {
    return a->identifier < b->identifier;
  });

  for (const Capability* capability : ordered) {
    std::vector<AccessEntry> origins;
    // A local capability's LocalPages entry comes ahead of its URL patterns.
    if (capability->local) origins.push_back({LocalPages{}, capability->windows, {}});
    for (const std::string& text : capability->remote_patterns) {
      auto pattern = UrlPattern::compile(text);
      if (!pattern) {
        // A pattern that does not compile admits nothing rather than everything.
        log_message(LogLevel::Error, kLogLib,
                    "permission table: bad URL pattern " + text + ": " + pattern.error());
        continue;
      }
      origins.push_back({std::move(*pattern), capability->windows, {}});
    }

    std::vector<ResolvedPermission> permissions;
    for (const std::string& grant : capability->grants) {
      // Grants start in the system group, so bare identifiers name system permissions.
      expand(table.groups, grant, kSystemGroup, 0, permissions);
    }
    for (const ResolvedPermission& resolved : permissions) {
      for (const std::string& command : resolved.permission->allow) {
        // operator[] creates the key on first use; origins are appended per resolved permission,
        // so a command granted twice carries its origins twice.
        auto& entries = table.access[command_key(*resolved.group, command)];
        entries.insert(entries.end(), origins.begin(), origins.end());
      }
      // Denials collect into a separate map keyed the same way as access.
      for (const std::string& command : resolved.permission->deny) {
        auto& entries = table.denied[command_key(*resolved.group, command)];
        entries.insert(entries.end(), origins.begin(), origins.end());
      }
    }
  }
  return table;
}

PermissionTable build_permission_table(std::string_view panel_origin,
                                       std::string_view dev_origin) {
  return resolve_permissions(declared_permission_groups(),
                             app_capabilities(panel_origin, dev_origin));
}

PermissionTable build_permission_table() {
  return build_permission_table(build::panel_url, build::panel_dev_url);
}

}  // namespace zarnu
