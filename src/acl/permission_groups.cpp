/*
 * Builds the declared permission groups. The system group gets an allow and a deny permission for
 * each system command. Each framework core module and plug-in module gets its own group with the
 * same pairs for its operations, plus a default set. An umbrella framework group's default set
 * names every core module's default set. Identifiers write "_" as "-", while the allow and deny
 * lists keep the raw operation name.
 */
#include <algorithm>

#include "acl/framework_modules.hpp"
#include "acl/permission_table.hpp"

namespace zarnu {
namespace {

constexpr std::string_view kDefaultSet = "default";

// Example: "list_serial_ports" becomes "list-serial-ports".
std::string permission_suffix(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}


// One allowing and one denying permission per operation, each covering exactly
// that operation.
void add_allow_deny(PermissionGroup& group, std::string_view operation) {
  group.permissions.push_back({allow_permission_id(operation), {std::string(operation)}, {}});
  group.permissions.push_back(
      {"deny-" + permission_suffix(operation), {}, {std::string(operation)}});
}

PermissionGroup module_group(const acl::FrameworkModule& module) {
  PermissionGroup group;
  group.name = std::string(module.name);
  for (std::string_view op : module.operations) add_allow_deny(group, op);
  // The default set lists bare allow identifiers, which expand resolves inside this module's own
  // group.
  PermissionSet defaults{std::string(kDefaultSet), "", {}};
  for (std::string_view op : module.defaults) defaults.members.push_back(allow_permission_id(op));
  group.default_set = std::move(defaults);
  return group;
}

}  // namespace

std::string allow_permission_id(std::string_view command) {
  return "allow-" + permission_suffix(command);
}

std::vector<std::string_view> system_commands() {
  return {"app_info",      "callerid_test", "check_update",      "close_display",
          "get_autostart", "get_settings",  "install_update",    "list_monitors",
          "list_printers", "list_serial_ports", "notify",        "open_display",
          "print_raw",     "set_autostart", "set_badge",         "set_settings",
          "show_main"};
}

std::map<std::string, PermissionGroup, std::less<>> declared_permission_groups() {
  std::map<std::string, PermissionGroup, std::less<>> groups;

  PermissionGroup system;
  system.name = std::string(kSystemGroup);
  for (std::string_view command : system_commands()) add_allow_deny(system, command);
  // std::map::emplace keeps the first group stored under a name, so a later group with the same
  // name is not inserted.
  groups.emplace(system.name, std::move(system));

  PermissionGroup umbrella;
  umbrella.name = std::string(acl::kFrameworkGroup);
  umbrella.default_set = PermissionSet{std::string(kDefaultSet), "", {}};
  for (const acl::FrameworkModule& module : acl::core_modules()) {
    // Members are qualified as "<module>:default" because they live in the module's group, not in
    // the umbrella.
    umbrella.default_set->members.push_back(std::string(module.name) + ":" +
                                            std::string(kDefaultSet));
    PermissionGroup group = module_group(module);
    groups.emplace(group.name, std::move(group));
  }
  // The umbrella is inserted after its modules; the map orders by name, so insertion order matters
  // only for duplicate names.
  groups.emplace(umbrella.name, std::move(umbrella));

  for (const acl::FrameworkModule& module : acl::plugin_modules()) {
    PermissionGroup group = module_group(module);
    groups.emplace(group.name, std::move(group));
  }
  return groups;
}

}  // namespace zarnu
