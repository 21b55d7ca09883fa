#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "acl/acl.hpp"
#include "acl/framework_modules.hpp"

namespace zarnu {
namespace {

const PermissionTable& table() {
  static const PermissionTable built =
      build_permission_table("https://panel.example.com", "https://dev.example.com/");
  return built;
}

const std::vector<std::string> kBothWindows = {"display", "main"};

void expect_local(const AccessEntry& entry, const std::vector<std::string>& windows) {
  EXPECT_TRUE(entry.is_local());
  EXPECT_EQ(entry.windows, windows);
  EXPECT_TRUE(entry.webviews.empty());
}

void expect_pattern(const AccessEntry& entry, std::string_view text) {
  ASSERT_FALSE(entry.is_local());
  EXPECT_EQ(std::get<UrlPattern>(entry.origin).text(), text);
  EXPECT_EQ(entry.windows, kBothWindows);
  EXPECT_TRUE(entry.webviews.empty());
}

TEST(AccessMap, HoldsTheSystemCommandsAndTheFrameworkDefaults) {
  // 109 is 17 bare system commands, 4 event operations and 88 operations of the other modules.
  EXPECT_EQ(table().access.size(), 109u);
  EXPECT_TRUE(table().denied.empty());

  std::size_t bare = 0;
  for (const auto& [key, entries] : table().access) {
    if (!acl::is_framework_operation(key)) ++bare;
  }
  EXPECT_EQ(bare, 17u);

  for (std::string_view command : system_commands()) {
    SCOPED_TRACE(std::string(command));
    // Each system command has one local entry for both windows, followed by the two remote
    // patterns in the order the origins were given.
    const auto& entries = table().access.at(std::string(command));
    ASSERT_EQ(entries.size(), 3u);
    expect_local(entries[0], kBothWindows);
    expect_pattern(entries[1], "https://panel.example.com/*");
    expect_pattern(entries[2], "https://dev.example.com/*");
  }

  // Event operations get one more local entry, limited to "main", ahead of the three that system
  // commands have.
  for (std::string_view op : {kEventListen, kEventUnlisten, kEventEmit,
                              kEventEmitTo}) {
    SCOPED_TRACE(std::string(op));
    const auto& entries = table().access.at(std::string(op));
    ASSERT_EQ(entries.size(), 4u);
    expect_local(entries[0], {"main"});
    expect_local(entries[1], kBothWindows);
    expect_pattern(entries[2], "https://panel.example.com/*");
    expect_pattern(entries[3], "https://dev.example.com/*");
  }

  // Every other framework operation has exactly one entry: local callers from "main" only.
  std::size_t start_page_only = 0;
  for (const auto& [key, entries] : table().access) {
    if (!acl::is_framework_operation(key) || key.starts_with("event:")) continue;
    SCOPED_TRACE(key);
    ++start_page_only;
    ASSERT_EQ(entries.size(), 1u);
    expect_local(entries[0], {"main"});
  }
  EXPECT_EQ(start_page_only, 88u);
}

TEST(AccessMap, FrameworkEntriesAreExactlyTheModuleDefaults) {
  // These counts add up to 92 framework operations; with the 17 bare commands that gives the 109
  // checked above.
  const std::map<std::string, std::size_t> per_module = {
      {"app", 8},   {"event", 4},     {"image", 5},    {"menu", 22},   {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  std::map<std::string, std::size_t> counted;
  for (const auto& [key, entries] : table().access) {
    if (auto colon = key.find(':'); colon != std::string::npos) ++counted[key.substr(0, colon)];
  }
  EXPECT_EQ(counted, per_module);

  for (const char* named : {"window:is_visible", "window:inner_size",
                            "window:titlebar_toggle_maximize", "window:available_monitors",
                            "webview:toggle_devtools", "app:identifier", "path:resolve_directory",
                            "resources:close"}) {
    EXPECT_TRUE(table().access.contains(named)) << named;
  }
  for (const char* absent : {"window:set_size", "window:show", "window:toggle_maximize",
                             "app:exit", "webview:create_webview", "process:exit",
                             "updater:check", "autostart:enable", "notification:notify",
                             "deep-link:get_current", "log:log", "window-state:filename"}) {
    EXPECT_FALSE(table().access.contains(absent)) << absent;
  }
}

// The 16 groups listed below, plus the system group and the framework umbrella, make 18.
TEST(AccessMap, DeclaresEighteenGroupsOfAllowAndDenyPairs) {
  const auto& groups = table().groups;
  EXPECT_EQ(groups.size(), 18u);

  struct Sizes {
    std::size_t operations;
    std::size_t defaults;
  };
  const std::map<std::string, Sizes> expected = {
      {"app", {16, 8}},       {"event", {4, 4}},        {"image", {5, 5}},
      {"menu", {22, 22}},     {"path", {8, 8}},         {"resources", {1, 1}},
      {"tray", {12, 12}},     {"webview", {18, 4}},     {"window", {79, 28}},
      {"autostart", {3, 3}},  {"deep-link", {4, 1}},    {"log", {1, 1}},
      {"notification", {17, 17}}, {"process", {2, 2}},  {"updater", {4, 4}},
      {"window-state", {3, 3}}};
  for (const auto& [name, sizes] : expected) {
    SCOPED_TRACE(name);
    const PermissionGroup& group = groups.at(name);
    // Every operation gives one allow permission and one deny permission, so "window" with 79
    // operations has 158 permissions.
    EXPECT_EQ(group.permissions.size(), 2 * sizes.operations);
    ASSERT_TRUE(group.default_set.has_value());
    EXPECT_EQ(group.default_set->members.size(), sizes.defaults);
    EXPECT_TRUE(group.sets.empty());
    for (const Permission& p : group.permissions) {
      EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << p.identifier;
    }
  }

  // 34 is an allow and deny pair for each of the 17 system commands, with allow first, as app_info
  // shows.
  const PermissionGroup& system = groups.at(std::string(kSystemGroup));
  EXPECT_EQ(system.permissions.size(), 34u);
  EXPECT_FALSE(system.default_set.has_value());
  EXPECT_TRUE(system.sets.empty());
  EXPECT_EQ(system.permissions[0].identifier, "allow-app-info");
  EXPECT_EQ(system.permissions[0].allow, std::vector<std::string>{"app_info"});
  EXPECT_EQ(system.permissions[1].identifier, "deny-app-info");
  EXPECT_EQ(system.permissions[1].deny, std::vector<std::string>{"app_info"});
  std::set<std::string> ids;
  for (const Permission& p : system.permissions) ids.insert(p.identifier);
  EXPECT_TRUE(ids.contains("allow-list-serial-ports"));
  EXPECT_TRUE(ids.contains("deny-callerid-test"));

  // The umbrella has no permissions of its own; its default set is the default of each module that
  // appears in the table.
  const PermissionGroup& umbrella = groups.at(std::string(acl::kFrameworkGroup));
  EXPECT_TRUE(umbrella.permissions.empty());
  ASSERT_TRUE(umbrella.default_set.has_value());
  EXPECT_EQ(umbrella.default_set->members,
            (std::vector<std::string>{"path:default", "event:default", "window:default",
                                      "webview:default", "app:default", "image:default",
                                      "resources:default", "menu:default", "tray:default"}));
}

TEST(AccessMap, CapabilitiesAreBootThenRemote) {
  auto capabilities = app_capabilities("https://panel.example.com/", "https://dev.example.com");
  ASSERT_EQ(capabilities.size(), 2u);
  EXPECT_EQ(capabilities[0].identifier, "boot");
  EXPECT_EQ(capabilities[0].windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(capabilities[0].local);
  EXPECT_TRUE(capabilities[0].remote_patterns.empty());
  EXPECT_EQ(capabilities[1].identifier, "remote");
  EXPECT_EQ(capabilities[1].windows, kBothWindows);
  EXPECT_EQ(capabilities[1].remote_patterns,
            (std::vector<std::string>{"https://panel.example.com/*", "https://dev.example.com/*"}));
  EXPECT_EQ(capabilities[1].grants.size(), 18u);

  // Declared in the other order, resolution still takes "boot" first.
  std::vector<Capability> reversed = {capabilities[1], capabilities[0]};
  PermissionTable resolved = resolve_permissions(declared_permission_groups(), reversed);
  expect_local(resolved.access.at("event:listen").at(0), {"main"});
}

TEST(AccessMap, ABadPatternAdmitsNothing) {
  // Neither a pattern with a ":id" segment nor "nonsense" becomes a pattern, so app_info keeps
  // only its local entry and a request from a panel URL is not granted.
  PermissionTable broken = build_permission_table("https://panel.example.com/:id", "nonsense");
  EXPECT_EQ(broken.access.at("app_info").size(), 1u);  // the local entry only
  EXPECT_FALSE(acl::check_command(broken, "main", {false, "https://panel.example.com/x"},
                                  "app_info")
                   .has_value());
}

TEST(AccessMap, TheBuiltInTableUsesTheBuildSettings) {
  // With no arguments the origins come from the build settings, and a system command still gets
  // the local entry plus two patterns.
  PermissionTable built = build_permission_table();
  EXPECT_EQ(built.access.size(), 109u);
  EXPECT_EQ(built.access.at("print_raw").size(), 3u);
}

}  // namespace
}  // namespace zarnu
