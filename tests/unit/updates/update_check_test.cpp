/*
 * Exercises the check_update and install_update commands and the start-hidden marker, with a
 * scripted updater in place of the real one. The fixture's factory records a build each time it is
 * asked for an updater. The script hands out queued check answers in order, and answers no update
 * once the queue is empty. An install runs build, check, download, verify, install and restart,
 * and a failing step ends the chain with its text as the error reply. The marker is a one-byte
 * file under the XDG data folder, and a hidden restart writes it before restarting.
 */
#include "updates/update_check.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/commands/dispatch_command.hpp"
#include "support/log_capture.hpp"
#include "updates_fixture.hpp"

namespace zarnu::updates {
namespace {

using testing::UpdatesFixture;

TEST(CheckUpdate, RepliesTheCompactReplyOrTheErrorText) {
  UpdatesFixture fixture;
  fixture.script->offer("9.9.9", "fixes");
  fixture.script->offer("9.9.9", std::nullopt);
  // The third answer is a failure; the fourth dispatch finds the queue empty, which replies no
  // update with null version and notes.
  fixture.script->checks.push_back(std::unexpected(std::string("Could not fetch a valid release JSON from the remote")));

  struct Expected {
    bool ok;
    std::string json;
  };
  // Successful replies are the compact record, with absent notes as null; a failure is the error
  // text as a JSON string.
  const Expected expected[] = {
      {true, R"({"available":true,"version":"9.9.9","notes":"fixes"})"},
      {true, R"({"available":true,"version":"9.9.9","notes":null})"},
      {false, R"("Could not fetch a valid release JSON from the remote")"},
      {true, R"({"available":false,"version":null,"notes":null})"},
  };
  for (const auto& e : expected) {
    auto reply = fixture.dispatch_and_wait("check_update");
    EXPECT_EQ(reply.ok, e.ok) << reply.json;
    EXPECT_EQ(reply.json, e.json);
  }
  // Each check builds its own updater and asks afresh.
  EXPECT_EQ(fixture.script->taken_calls(),
            (std::vector<std::string>{"build", "check", "build", "check", "build", "check", "build", "check"}));
}

TEST(CheckUpdate, AnUpdaterThatCannotBeBuiltIsTheError) {
  UpdatesFixture fixture;
  fixture.script->build_error = "the update endpoint http://x is not an https URL";
  auto reply = fixture.dispatch_and_wait("check_update");
  EXPECT_EQ(reply.json, R"("the update endpoint http://x is not an https URL")");
  // The install command fails at the same build step with the same text.
  EXPECT_EQ(fixture.dispatch_and_wait("install_update").json, reply.json);

  // This fixture never registers an updater, so the direct check fails before any build.
  testing::CommandFixture unregistered;
  auto check = check_for_update_now(*unregistered.app);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), "the updater is not registered");
}

TEST(InstallUpdate, InstallsThenRestartsWithTheSameArgumentsAndNoMarker) {
  UpdatesFixture fixture;
  testing::LogCapture log;
  // Hidden: still no marker, since only the background loop asks for one.
  fixture.main_window(false, false);
  fixture.script->offer("9.9.9");
  auto reply = fixture.dispatch_and_wait("install_update");
  EXPECT_EQ(reply.json, "true") << "the fake restart came back";
  EXPECT_EQ(fixture.script->taken_calls(),
            (std::vector<std::string>{"build", "check", "download 9.9.9", "verify sig", "install", "restart"}));
  // The restart gets the same argument list the fixture started the app with.
  EXPECT_EQ(fixture.script->restart_args, (std::vector<std::string>{"/opt/zarnu/zarnu-tiv", "zarnu-tiv://x"}));
  EXPECT_EQ(fixture.script->marker_at_restart, std::vector<bool>{false});
  // Exactly one info line announces the version being installed.
  EXPECT_EQ(log.count(kLogUpdates, "INFO", "installing update 9.9.9"), 1u);
}

TEST(InstallUpdate, NoUpdateRepliesFalse) {
  UpdatesFixture fixture;
  EXPECT_EQ(fixture.dispatch_and_wait("install_update").json, "false");
  EXPECT_EQ(fixture.script->taken_calls(), (std::vector<std::string>{"build", "check"}));
}

TEST(InstallUpdate, AFailingStepEndsTheInstallWithItsText) {
  struct Case {
    std::string what;
    std::function<void(testing::UpdaterScript&)> arrange;
    std::string error;
    std::vector<std::string> calls;
  };
  // Each case sets one failure; the expected calls end at the failing step.
  const Case cases[] = {
      {"download", [](auto& s) { s.download_error = "Download request failed with status: 404"; },
       "Download request failed with status: 404", {"build", "check", "download 9.9.9"}},
      {"signature", [](auto& s) { s.verify_error = "the update package does not match its signature"; },
       "the update package does not match its signature", {"build", "check", "download 9.9.9", "verify sig"}},
      {"install", [](auto& s) { s.install_error = "Permission denied (os error 13)"; },
       "Permission denied (os error 13)", {"build", "check", "download 9.9.9", "verify sig", "install"}},
      {"check", [](auto& s) { s.checks.push_front(std::unexpected(std::string("offline"))); }, "offline",
       {"build", "check"}},
  };
  for (const auto& c : cases) {
    UpdatesFixture fixture;
    fixture.script->offer("9.9.9");
    c.arrange(*fixture.script);
    auto reply = fixture.dispatch_and_wait("install_update");
    EXPECT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.json, Json(c.error).dump()) << c.what;
    EXPECT_EQ(fixture.script->taken_calls(), c.calls) << c.what << ": nothing after the failed step, no restart";
    // A failed install never writes the marker.
    EXPECT_FALSE(std::filesystem::exists(fixture.marker())) << c.what;
  }
}

TEST(InstallUpdate, AHiddenRestartWritesTheMarkerFirst) {
  UpdatesFixture fixture;
  fixture.script->offer("9.9.9");
  // Passing true asks for a hidden restart, which the command path does not do; the fake restart
  // then finds the marker already on disk.
  auto installed = install_update_now(*fixture.app, true);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fixture.script->marker_at_restart, std::vector<bool>{true});
  EXPECT_EQ(testing::read_file(fixture.marker()), "1") << "one byte, no line end";
}

TEST(StartHiddenMarker, IsInTheDataFolderAndNowhereWithoutOne) {
  // With no environment variables at all there is no data folder, so there is no marker path.
  const os::EnvLookup no_home = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(start_hidden_marker_path(no_home), std::nullopt);
  write_start_hidden_marker(no_home);  // nothing to write to, and no failure

  testing::TempFolder home;
  const os::EnvLookup env = [&home](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_DATA_HOME") return home.path().string();
    return std::nullopt;
  };
  // The marker sits in a fixed subfolder inside XDG_DATA_HOME.
  const auto marker = home.path() / "app.zarnu.tiv.desktop" / "start-hidden";
  EXPECT_EQ(start_hidden_marker_path(env), marker);
  write_start_hidden_marker(env);
  EXPECT_EQ(testing::read_file(marker), "1") << "the data folder is made when missing";
  // Writing again replaces whatever the file held with the single byte.
  testing::write_file(marker, "older content");
  write_start_hidden_marker(env);
  EXPECT_EQ(testing::read_file(marker), "1");
}

}  // namespace
}  // namespace zarnu::updates
