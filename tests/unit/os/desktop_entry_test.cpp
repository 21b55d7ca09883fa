/*
 * Tests three helpers for Linux autostart: quoting a program and its arguments into a
 * desktop-entry Exec value, deciding whether an entry's text switches it off, and picking the
 * machine-wide configuration folder from XDG_CONFIG_DIRS.
 */
#include "os/desktop_entry.hpp"

#include <gtest/gtest.h>

#include "os/folders.hpp"

namespace zarnu::os {
namespace {

// A space, a percent sign or an empty argument forces quotes and % is doubled; other arguments
// stay bare; a newline in an argument or a tab in the path gives no value at all.
TEST(DesktopEntry, ArgumentsStayBareUnlessTheFormatReservesOneOfTheirCharacters) {
  const std::vector<std::string> arguments = {"--hidden", "a b", "100%", "", "x=y,z"};
  EXPECT_EQ(desktop_exec_value("/opt/zarnu tiv/zarnu-tiv", arguments),
            R"("/opt/zarnu tiv/zarnu-tiv" --hidden "a b" "100%%" "" x=y,z)");
  EXPECT_FALSE(desktop_exec_value("/opt/zarnu-tiv", std::vector<std::string>{"a\nb"}));
  EXPECT_FALSE(desktop_exec_value("/opt/\tzarnu-tiv", {}));
}

// Only exact keys in the [Desktop Entry] group count: Hidden true or 1, or
// X-GNOME-Autostart-enabled false or 0, with the later occurrence winning; comments, other cases,
// localized keys and other groups are ignored, and spaces and CR around the value are trimmed.
TEST(DesktopEntry, SwitchedOffByHiddenOrTheDesktopsOwnSwitchInItsGroup) {
  const std::pair<const char*, bool> cases[] = {
      {"[Desktop Entry]\nExec=x\n", false},
      {"[Desktop Entry]\nHidden=true\n", true},
      {"[Desktop Entry]\nHidden = true \r\n", true},
      {"[Desktop Entry]\nHidden=1\n", true},
      {"[Desktop Entry]\nHidden=false\n", false},
      {"[Desktop Entry]\nHidden=yes\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=0", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\n#Hidden=true\n", false},
      {"[Desktop Entry]\nhidden=true\nHidden[de]=true\n", false},
      {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=x\n", false},
      {"[Desktop Entry]\nExec=x\n[Desktop Action x]\nX-GNOME-Autostart-enabled=false\n", false},
  };
  for (const auto& [entry, off] : cases) EXPECT_EQ(desktop_entry_switched_off(entry), off) << entry;
}

// Relative and empty entries are skipped; unset, empty or all-relative values fall back to
// /etc/xdg.
TEST(Folders, TheMachinesConfigurationIsTheFirstAbsoluteFolderOfXdgConfigDirs) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "/etc/xdg"},
      {"", "/etc/xdg"},
      {"/srv/xdg:/etc/xdg", "/srv/xdg"},
      {"relative:/srv/xdg", "/srv/xdg"},
      {":/srv/xdg", "/srv/xdg"},
      {"relative", "/etc/xdg"},
  };
  for (const auto& [value, folder] : cases) {
    // The environment answers only XDG_CONFIG_DIRS, so no other variable can affect the result.
    auto env = [&](const char* name) { return std::string_view(name) == "XDG_CONFIG_DIRS" ? value : std::nullopt; };
    EXPECT_EQ(first_config_dir(env), folder) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zarnu::os
