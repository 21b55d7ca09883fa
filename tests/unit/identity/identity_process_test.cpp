/*
 * Tests the installation id as reported by the app_info command, and the user agent text. The id
 * is resolved once per process, so the first test runs a death-test child that points
 * XDG_DATA_HOME at a fresh folder and dispatches app_info several times. The child exits with code
 * 0 only if the id was stored on the first call and was never reread or rewritten.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "app/commands/dispatch_command.hpp"
#include "identity/installation_id.hpp"
#include "identity/user_agent.hpp"
#include "support/command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::CommandFixture;

// Dispatches app_info with empty arguments and blocks on the outcome's future, so it returns only
// after the reply is sent. The id is read from the reply's installationId field.
std::string app_info_id(CommandFixture& fixture) {
  auto outcome = std::make_shared<CommandFixture::Outcome>();
  dispatch_command(fixture.call("app_info", Json::object(), outcome));
  return Json::parse(outcome->future.get().json)["installationId"];
}

// Runs in a fresh process of its own (the id is worked out once per process):
// exits 0 when every check holds, else prints the first that failed.
[[noreturn]] void first_app_info_of_a_process(const std::filesystem::path& data_home) {
  // _Exit ends the child at once without running test teardown, so the exit code alone carries the
  // result.
  auto fail = [](const std::string& what) {
    std::cerr << what << std::endl;
    std::_Exit(1);
  };
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  CommandFixture fixture;
  const auto file = data_home / "app.zarnu.tiv.desktop" / "installation-id";
  if (std::filesystem::exists(file)) fail("file exists before the first call");
  std::string id = app_info_id(fixture);
  if (testing::read_file(file) != id) fail("the first call did not store its id");
  // Later calls neither read nor write the file again.
  testing::write_file(file, std::string(40, 'z'));
  if (app_info_id(fixture) != id) fail("the id changed after the file changed");
  std::filesystem::remove(file);
  if (app_info_id(fixture) != id) fail("the id changed after the file went away");
  if (std::filesystem::exists(file)) fail("a later call wrote the file");
  if (installation_id(fixture.app) != id) fail("installation_id differs from app_info");
  std::_Exit(0);
}

TEST(IdentityProcess, FirstAppInfoCreatesTheIdAndLaterCallsKeepIt) {
  // The threadsafe style re-executes the test binary for the child, so the child starts with no id
  // resolved yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempFolder folder;
  EXPECT_EXIT(first_app_info_of_a_process(folder.path()), ::testing::ExitedWithCode(0), "");
}

// The agent is a fixed 125-byte browser text followed by a product token with the version's core
// numbers and the platform; pre-release and build parts are left out. user_agent returns the same
// stored string on each call, as the address check shows.
TEST(IdentityProcess, UserAgentIsTheBrowserTextWithTheProductToken) {
  CommandFixture fixture;
  const std::string& agent = user_agent(fixture.app);
  EXPECT_EQ(agent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
            "Safari/537.36 Edg/140.0.0.0 ZarnuDesktop/1.0.0 (windows)");
  EXPECT_EQ(kBrowserUserAgent.size(), 125u);
  EXPECT_EQ(&user_agent(fixture.app), &agent);
  EXPECT_EQ(user_agent_for(SemanticVersion{2, 13, 7, "beta.1", "build.5"}),
            std::string(kBrowserUserAgent) + " ZarnuDesktop/2.13.7 (windows)");
}

}  // namespace
}  // namespace zarnu
