/*
 * Tests small values the app builds on: semantic version parsing and text, the numeric version
 * code, and the app info JSON object. It also covers the OS version taken from a kernel release,
 * the data and log folders chosen from the environment, UTF-8 checks with Unicode trimming, and
 * the build-time AppContext. Each test calls its function directly with fixed input. The folder
 * test passes a lookup function in place of the process environment.
 */
#include <gtest/gtest.h>

#include "manifest/app_context.hpp"
#include "identity/app_info.hpp"
#include "base/text_rules.hpp"
#include "base/semantic_version.hpp"
#include "os/folders.hpp"
#include "os/os_version.hpp"

namespace zarnu {
namespace {

// Only the strict text form parses: exactly three numeric parts without leading zeros, an optional
// pre-release after a hyphen and build after a plus, neither empty nor holding empty dot parts,
// and no surrounding blanks. Each number must fit in 64 bits, and the last case is 2^64.
TEST(SemanticVersion, ParsesTheTextFormAndRejectsOthers) {
  auto shipped = parse_semantic_version("1.0.0");
  ASSERT_TRUE(shipped.has_value());
  EXPECT_EQ(*shipped, (SemanticVersion{1, 0, 0, "", ""}));
  auto full = parse_semantic_version("2.10.3-rc.1+build.7");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full, (SemanticVersion{2, 10, 3, "rc.1", "build.7"}));
  EXPECT_EQ(full->text(), "2.10.3-rc.1+build.7");
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "a.b.c", "1.0.0-a..b",
                          " 1.0.0", "1.0.0 ", "-1.0.0", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}

// The code is major times 10000 plus minor times 100 plus patch in wrapping 64-bit arithmetic, so
// large minor or patch values carry into higher places. 1.2.345 gives 10000 + 200 + 345 = 10545,
// the same as 1.5.45. With minor 1 and patch at the maximum, 100 plus 2^64 - 1 wraps to 99.
TEST(AppInfoValues, VersionCodeWrapsAndCarries) {
  EXPECT_EQ(version_code({1, 0, 0, "", ""}), 10000u);
  EXPECT_EQ(version_code({1, 2, 345, "", ""}), version_code({1, 5, 45, "", ""}));
  EXPECT_EQ(version_code({1, 2, 345, "", ""}), 10545u);
  // 2^64 / 10000 rounded up, times 10000, wraps past zero.
  EXPECT_EQ(version_code({1844674407370956ull, 0, 0, "", ""}), 8384u);
  EXPECT_EQ(version_code({0, 0, UINT64_MAX, "", ""}), UINT64_MAX);
  EXPECT_EQ(version_code({0, 1, UINT64_MAX, "", ""}), 99u);
}

// Keys appear in struct order in camel case, and a quote inside a string is escaped with a
// backslash.
TEST(AppInfoValues, ObjectKeepsItsKeyOrderAndEscapes) {
  AppInfo info{"1.0.0", 10000, "linux", "6.1.0", "x86_64", "id\"1", "https://p", false};
  EXPECT_EQ(to_json(info).dump(),
            R"({"versionName":"1.0.0","versionCode":10000,"os":"linux","osVersion":"6.1.0","arch":"x86_64",)"
            R"("installationId":"id\"1","panelUrl":"https://p","debug":false})");
}

// Only leading numeric parts count. A fourth number and any text after a hyphen are dropped, a
// missing minor or patch becomes 0, and a release with no leading number gives Unknown. The last
// check reads the running system and only asks that it parse.
TEST(OsVersion, KernelReleaseGivesMajorMinorPatch) {
  auto text = [](std::string_view release) { return os::os_version_text(os::parse_kernel_release(release)); };
  EXPECT_EQ(text("6.1.0-18-amd64"), "6.1.0");
  EXPECT_EQ(text("5.15.153.1-microsoft-standard-WSL2"), "5.15.153");
  EXPECT_EQ(text("6.8"), "6.8.0");
  EXPECT_EQ(text("4-custom"), "4.0.0");
  EXPECT_EQ(text("custom"), "Unknown");
  EXPECT_EQ(text(""), "Unknown");
  EXPECT_EQ(os::os_version_text(std::nullopt), "Unknown");
  EXPECT_NE(os::os_version_text(os::os_version()), "Unknown");
}

TEST(Folders, FollowXdgWithHomeFallbacks) {
  using Env = std::map<std::string, std::string>;
  // Turns a map into the environment query the folder functions take, so each case sees only its
  // own variables.
  auto lookup = [](Env env) {
    return [env](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
  };
  struct Case {
    Env env;
    std::optional<std::string> data;
    std::optional<std::string> logs;
  } cases[] = {
      {{{"HOME", "/home/u"}},
       "/home/u/.local/share/app.zarnu.tiv.desktop",
       "/home/u/.local/state/app.zarnu.tiv.desktop/logs"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}},
       "/d/app.zarnu.tiv.desktop",
       "/s/app.zarnu.tiv.desktop/logs"},
      // Empty and relative values are ignored, as XDG asks.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "rel/state"}},
       "/home/u/.local/share/app.zarnu.tiv.desktop",
       "/home/u/.local/state/app.zarnu.tiv.desktop/logs"},
      {{{"XDG_DATA_HOME", "/d"}}, "/d/app.zarnu.tiv.desktop", std::nullopt},
      {{}, std::nullopt, std::nullopt},
      {{{"HOME", ""}}, std::nullopt, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt, std::nullopt},
  };
  // Data goes under XDG_DATA_HOME or HOME/.local/share, and logs under XDG_STATE_HOME or
  // HOME/.local/state with logs appended, each inside a folder named by the app identifier. A HOME
  // that is missing, empty or relative gives no folder, while an absolute XDG value alone still
  // gives one.
  for (const auto& c : cases) {
    auto data = app_data_folder(lookup(c.env));
    auto logs = app_log_folder(lookup(c.env));
    EXPECT_EQ(data ? std::optional(data->string()) : std::nullopt, c.data);
    EXPECT_EQ(logs ? std::optional(logs->string()) : std::nullopt, c.logs);
  }
}

// Each rejected input is a malformed byte sequence, including a truncated one and a lone
// continuation byte. Trimming strips non-ASCII Unicode white space as well as ASCII at both ends
// and keeps inner spaces.
TEST(TextRules, Utf8ValidationAndUnicodeTrim) {
  EXPECT_TRUE(is_valid_utf8("plain \xd8\xb2\xd8\xa7 \xf0\x9f\x93\x9e"));
  for (std::string_view bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82"}) {
    EXPECT_FALSE(is_valid_utf8(bad));
  }
  EXPECT_EQ(trim_unicode_whitespace("\xe2\x80\x83 a b\t\xc2\x85"), "a b");
  EXPECT_EQ(trim_unicode_whitespace("\xe2\x80\x8b" "a"), "\xe2\x80\x8b" "a");  // zero width space is not white space
  EXPECT_EQ(trim_unicode_whitespace(" \n "), "");
}

// build_app_context fills config and package data from fixed build values and keeps the given
// assets. The default window icon is 32 by 32 RGBA, 4096 bytes, unless other dimensions are
// passed, as the 48 case shows.
TEST(AppContext, HoldsTheBuildTimeConfiguration) {
  AssetMap assets{{"/index.html", {'<', 'p', '>'}}};
  AppContext context = build_app_context(assets);
  EXPECT_EQ(context.config.product_name, "Zarnu Tiv");
  EXPECT_EQ(context.config.executable_name, "zarnu-tiv");
  EXPECT_EQ(context.config.version, "1.0.0");
  EXPECT_EQ(context.config.identifier, "app.zarnu.tiv.desktop");
  EXPECT_EQ(context.config.capabilities, (std::vector<std::string>{"boot", "remote"}));
  EXPECT_EQ(context.config.plugins["deep-link"].dump(), R"({"desktop":{"schemes":["zarnu-tiv"]}})");
  EXPECT_EQ(context.config.plugins["updater"]["windows"].dump(), R"({"installMode":"passive"})");
  EXPECT_EQ(context.config.plugins["updater"]["endpoints"].size(), 1u);
  EXPECT_EQ(context.package.name, "Zarnu Tiv");
  EXPECT_EQ(context.package.version, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(context.package.authors, "Zarnu");
  EXPECT_EQ(context.package.description, "Zarnu business panel for Windows and macOS");
  EXPECT_EQ(context.package.package_name, "zarnu-desktop");
  EXPECT_EQ(context.assets, assets);
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  EXPECT_EQ(context.default_window_icon->pixels.size(), 32u * 32 * 4);

  AppContext large = build_app_context({}, 48, 48);
  ASSERT_TRUE(large.default_window_icon.has_value());
  EXPECT_EQ(large.default_window_icon->width, 48u);
}

}  // namespace
}  // namespace zarnu
