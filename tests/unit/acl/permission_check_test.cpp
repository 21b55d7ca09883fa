/*
 * Checks the command permission gate against a table built from the panel and dev origins. The
 * main test crosses six window labels, eight calling pages and six kinds of command name. It looks
 * up the expected kinds in kExpectations and demands that acl::check_command admits exactly those
 * and refuses every other name with the same refusal text. The other tests cover a deny entry
 * overriding a grant, how classify_page marks a URL local, that the local flag rather than the URL
 * grants framework rights, and which names count as framework operations.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "acl/acl.hpp"

namespace zarnu {
namespace {

using acl::CallingPage;

// Origins handed to build_permission_table; the page URLs below sit inside these or just outside
// them.
constexpr std::string_view kPanel = "https://panel.example.com";
constexpr std::string_view kDev = "https://dev.example.com";
// The origin classify_page compares against; per the cases below, its scheme matches without
// regard to case but host and port must match exactly.
constexpr std::string_view kLocalOrigin = "zarnu-app://localhost";

const PermissionTable& table() {
  // Function-local static, so every test shares one table built on first use; the deny test builds
  // its own copy because it changes it.
  static const PermissionTable built = build_permission_table(kPanel, kDev);
  return built;
}

// Kinds of name a page may call, each with the names that stand for it.
enum class Kind { System, Event, FrameworkDefault, WindowSetter, Plugin, Unknown };

std::vector<std::string> names_of(Kind kind) {
  switch (kind) {
    case Kind::System: {
      std::vector<std::string> out;
      // System names come from system_commands() itself, so this kind follows that list as it
      // grows.
      for (std::string_view c : system_commands()) out.emplace_back(c);
      return out;
    }
    case Kind::Event:
      return {"event:listen", "event:unlisten", "event:emit", "event:emit_to"};
    case Kind::FrameworkDefault:
      return {"window:is_visible", "window:inner_size", "window:available_monitors",
              "window:titlebar_toggle_maximize", "webview:toggle_devtools", "app:version",
              "path:join", "tray:new", "menu:popup"};
    case Kind::WindowSetter:
      return {"window:set_size", "window:set_position", "window:show", "window:hide",
              "window:set_focus", "window:toggle_maximize", "webview:create_webview",
              "app:exit"};
    case Kind::Plugin:
      return {"process:exit", "process:restart", "updater:check", "notification:notify",
              "autostart:enable", "autostart:is_enabled", "deep-link:get_current",
              "log:log", "window-state:save_window_state"};
    case Kind::Unknown:
      // Near-misses of real names: wrong case, trailing blank, missing separator, empty, a
      // prefixed name and permission-style identifiers; no window or page may be admitted for any
      // of them.
      return {"App_Info", "app_info ", "appinfo", "print-raw", "", "window:isvisible",
              "event:listen ", "zarnu-tiv:app_info", "allow-app-info", "event:default"};
  }
  // Reached only for a value outside the six enumerators, which the switch covers.
  return {};
}

// name is the key that kExpectations uses to refer to a page.
struct PageCase {
  const char* name;
  CallingPage page;
};

// Only local, panel and dev appear in kExpectations; the others vary scheme, subdomain or port, or
// do not parse, and so expect no rights from any window. The panel URL carries path, query and
// fragment to show these do not matter.
const std::vector<PageCase>& pages() {
  static const std::vector<PageCase> all = {
      {"local", {true, "zarnu-app://localhost/index.html"}},
      {"panel", {false, "https://panel.example.com/orders/7?tab=2#top"}},
      {"dev", {false, "https://dev.example.com/"}},
      {"panel-over-http", {false, "http://panel.example.com/"}},
      {"other-host", {false, "https://elsewhere.example.net/"}},
      {"panel-subdomain", {false, "https://shop.panel.example.com/"}},
      {"panel-other-port", {false, "https://panel.example.com:8443/"}},
      {"unparsable", {false, "not a url"}},
  };
  return all;
}

// What each window and page may call.
struct Expectation {
  const char* window;
  const char* page;
  std::set<Kind> allowed;
};

// Neither set holds WindowSetter or Plugin, so those names are refused for every window and page.
const std::set<Kind> kPanelRights = {Kind::System, Kind::Event};
const std::set<Kind> kStartPageRights = {Kind::System, Kind::Event, Kind::FrameworkDefault};

// Any pair not listed, including every page from windows "other", "Main", "main2" and "", expects
// an empty set, so everything it sends must be refused.
const std::vector<Expectation> kExpectations = {
    {"main", "local", kStartPageRights},
    {"main", "panel", kPanelRights},
    {"main", "dev", kPanelRights},
    {"display", "local", kPanelRights},
    {"display", "panel", kPanelRights},
    {"display", "dev", kPanelRights},
};

TEST(PermissionCheck, AdmitsExactlyWhatEachWindowAndOriginIsGranted) {
  const std::vector<Kind> kinds = {Kind::System,       Kind::Event,  Kind::FrameworkDefault,
                                   Kind::WindowSetter, Kind::Plugin, Kind::Unknown};
  for (const char* window : {"main", "display", "other", "Main", "main2", ""}) {
    for (const PageCase& page : pages()) {
      std::set<Kind> allowed;
      // Linear scan; each window and page pair occurs at most once, so the match, if any, is
      // unique.
      for (const Expectation& e : kExpectations) {
        if (std::string_view(e.window) == window && std::string_view(e.page) == page.name) {
          allowed = e.allowed;
        }
      }
      for (Kind kind : kinds) {
        for (const std::string& name : names_of(kind)) {
          Status result = acl::check_command(table(), window, page.page, name);
          SCOPED_TRACE(std::string(window) + " / " + page.name + " / [" + name + "]");
          if (allowed.contains(kind)) {
            EXPECT_TRUE(result.has_value()) << result.error();
          } else {
            // ASSERT rather than EXPECT, so result.error() below is never read from a result that
            // holds a value.
            ASSERT_FALSE(result.has_value());
            // Unknown names get the same "not allowed by ACL" text as known but ungranted ones.
            EXPECT_EQ(result.error(), "Command " + name + " not allowed by ACL");
          }
        }
      }
    }
  }
}

TEST(PermissionCheck, RefusalTexts) {
  // not_allowed_text gives the same format check_command returns above; not_found_text is a
  // separate format.
  EXPECT_EQ(not_allowed_text("appinfo"), "Command appinfo not allowed by ACL");
  EXPECT_EQ(not_found_text("window:is_visible"), "Command window:is_visible not found");
}

TEST(PermissionCheck, ADeniedCommandIsRefusedEvenWhereItIsAllowed) {
  // A fresh copy, so the shared table() stays untouched.
  PermissionTable denying = build_permission_table(kPanel, kDev);
  // A deny entry for remote pages of the panel only.
  denying.denied["print_raw"] = {denying.access.at("print_raw").at(1)};
  const CallingPage panel{false, "https://panel.example.com/"};
  const CallingPage local{true, "zarnu-app://localhost/index.html"};
  // The deny overrides the panel grant, while the local page still passes and app_info from the
  // panel is unaffected: the deny applies per command and per grant.
  EXPECT_FALSE(acl::check_command(denying, "main", panel, "print_raw").has_value());
  EXPECT_TRUE(acl::check_command(denying, "main", local, "print_raw").has_value());
  EXPECT_TRUE(acl::check_command(denying, "main", panel, "app_info").has_value());
}

TEST(PermissionCheck, ClassifiesPagesByTheLocalOrigin) {
  struct Case {
    const char* url;
    bool local;
  };
  // An uppercase scheme with query and fragment is still local; a longer host, another host, an
  // added port or another scheme is not, and neither are empty or relative text.
  const Case cases[] = {
      {"zarnu-app://localhost/index.html", true},
      {"zarnu-app://localhost/", true},
      {"ZARNU-APP://localhost/index.html?x#y", true},
      {"zarnu-app://localhost.evil/index.html", false},
      {"zarnu-app://other/index.html", false},
      {"zarnu-app://localhost:8080/index.html", false},
      {"https://localhost/index.html", false},
      {"https://panel.example.com/", false},
      {"", false},
      {"index.html", false},
  };
  for (const Case& c : cases) {
    CallingPage page = acl::classify_page(c.url, kLocalOrigin);
    EXPECT_EQ(page.local, c.local) << c.url;
    // The URL is kept verbatim whatever the classification.
    EXPECT_EQ(page.url, c.url);
  }
}

TEST(PermissionCheck, ARemotePageOnTheLocalSchemeIsNotLocal) {
  // Only the shell's classification makes a page local; a remote page whose
  // URL merely looks local gets no framework rights.
  const CallingPage look_alike{false, "zarnu-app://localhost/index.html"};
  // window:is_visible is a framework default and app_info a system command; both are refused
  // because a non-local page on this URL matches neither the panel nor the dev origin.
  EXPECT_FALSE(acl::check_command(table(), "main", look_alike, "window:is_visible").has_value());
  EXPECT_FALSE(acl::check_command(table(), "main", look_alike, "app_info").has_value());
}

TEST(PermissionCheck, FrameworkOperationNamesAreKeptApartFromCommands) {
  // Event and window operations count as framework operations, while a system command does not;
  // the kEvent constants must spell the names used in names_of.
  EXPECT_TRUE(acl::is_framework_operation(kEventListen));
  EXPECT_TRUE(acl::is_framework_operation("window:is_visible"));
  EXPECT_FALSE(acl::is_framework_operation("app_info"));
  EXPECT_EQ(kEventListen, "event:listen");
  EXPECT_EQ(kEventUnlisten, "event:unlisten");
  EXPECT_EQ(kEventEmit, "event:emit");
  EXPECT_EQ(kEventEmitTo, "event:emit_to");
}

}  // namespace
}  // namespace zarnu
