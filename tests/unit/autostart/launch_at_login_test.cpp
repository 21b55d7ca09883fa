/*
 * Tests LaunchAtLogin over two start-up lists, one machine-wide and one per user, and the
 * get_autostart and set_autostart commands built on it. FakeEntries answers every operation from a
 * shared in-memory Lists record. That record logs each call as operation and scope and can fail
 * any operation in either scope, so each case states both the outcome and exactly which calls were
 * made. Enabling falls back to the user's list only on a permission refusal, disabling goes on to
 * the user's list after success or a refusal, and the enabled check reads the lists lazily. The
 * commands read the state back after a change.
 */
#include "autostart/launch_at_login.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "app/commands/dispatch_command.hpp"
#include "support/command_fixture.hpp"

namespace zarnu {
namespace {

using os::StartupError;
using os::StartupResult;
using os::StartupScope;

// The flag is true for kDenied, the error that makes enabling fall back to the user's list, and
// false for kBroken, which does not.
const StartupError kDenied{"Permission denied (os error 13)", true};
const StartupError kBroken{"Input/output error (os error 5)", false};

// Two lists in memory; each operation on a list can be made to fail, and every
// call is written down as "<operation> <list>".
struct Lists {
  struct List {
    bool present = false;
    bool off = false;
    // Keyed by the operation name passed to call(), such as "write" or "exists".
    std::map<std::string, StartupError> fails;  // by operation
  };
  List machine;
  List user;
  std::vector<std::string> calls;

  // Any scope other than Machine selects the user's list.
  List& of(StartupScope scope) { return scope == StartupScope::Machine ? machine : user; }
  // Records the call first, so failed operations appear in calls too, then returns the error set
  // for this operation and scope, if there is one.
  std::optional<StartupError> call(const char* operation, StartupScope scope) {
    calls.push_back(std::string(operation) + (scope == StartupScope::Machine ? " machine" : " user"));
    auto fail = of(scope).fails.find(operation);
    if (fail == of(scope).fails.end()) return std::nullopt;
    return fail->second;
  }
};

class FakeEntries final : public os::StartupEntries {
 public:
  explicit FakeEntries(std::shared_ptr<Lists> lists) : lists_(std::move(lists)) {}
  StartupResult<void> write(StartupScope scope) override {
    if (auto fail = lists_->call("write", scope)) return std::unexpected(*fail);
    // A successful write marks the entry present and not switched off, and keeps the configured
    // failures.
    lists_->of(scope) = {true, false, lists_->of(scope).fails};
    return {};
  }
  StartupResult<void> remove(StartupScope scope) override {
    if (auto fail = lists_->call("remove", scope)) return std::unexpected(*fail);
    // A successful remove clears both flags and keeps the configured failures.
    lists_->of(scope) = {false, false, lists_->of(scope).fails};
    return {};
  }
  StartupResult<bool> exists(StartupScope scope) override {
    if (auto fail = lists_->call("exists", scope)) return std::unexpected(*fail);
    return lists_->of(scope).present;
  }
  StartupResult<bool> switched_off(StartupScope scope) override {
    if (auto fail = lists_->call("switched_off", scope)) return std::unexpected(*fail);
    // A switch-off counts only while the entry is present.
    return lists_->of(scope).present && lists_->of(scope).off;
  }

 private:
  std::shared_ptr<Lists> lists_;
};

struct Launcher {
  std::shared_ptr<Lists> lists = std::make_shared<Lists>();
  // lists is declared first, so the shared Lists exists when FakeEntries receives its pointer.
  LaunchAtLogin launcher{std::make_unique<FakeEntries>(lists)};
};

using Calls = std::vector<std::string>;

TEST(LaunchAtLogin, EnablingTriesTheUsersListOnlyWhenTheMachineRefusesPermission) {
  struct Case {
    std::optional<StartupError> machine_fails;
    std::optional<StartupError> user_fails;
    Status expected;
    Calls calls;
    bool machine_present;
    bool user_present;
  } cases[] = {
      {std::nullopt, std::nullopt, {}, {"write machine"}, true, false},
      {kDenied, std::nullopt, {}, {"write machine", "write user"}, false, true},
      {kBroken, std::nullopt, std::unexpected(kBroken.text), {"write machine"}, false, false},
      {kDenied, kBroken, std::unexpected(kBroken.text), {"write machine", "write user"}, false, false},
      {kDenied, kDenied, std::unexpected(kDenied.text), {"write machine", "write user"}, false, false},
  };
  for (const auto& c : cases) {
    // A fresh Launcher per case keeps one case's calls and entries out of the next.
    Launcher l;
    if (c.machine_fails) l.lists->machine.fails.emplace("write", *c.machine_fails);
    if (c.user_fails) l.lists->user.fails.emplace("write", *c.user_fails);
    // For example, with kDenied then kBroken the machine write is refused, the user write fails,
    // and the user's error becomes the answer.
    EXPECT_EQ(enable_launch_at_login(l.launcher), c.expected);
    EXPECT_EQ(l.lists->calls, c.calls);
    EXPECT_EQ(l.lists->machine.present, c.machine_present);
    EXPECT_EQ(l.lists->user.present, c.user_present);
  }
}

TEST(LaunchAtLogin, DisablingGoesOnToTheUsersListAfterSuccessOrARefusalOnly) {
  struct Case {
    std::optional<StartupError> machine_fails;
    std::optional<StartupError> user_fails;
    Status expected;
    Calls calls;
    bool user_present;
  } cases[] = {
      {std::nullopt, std::nullopt, {}, {"remove machine", "remove user"}, false},
      {kDenied, std::nullopt, {}, {"remove machine", "remove user"}, false},
      {kBroken, std::nullopt, std::unexpected(kBroken.text), {"remove machine"}, true},
      {std::nullopt, kDenied, std::unexpected(kDenied.text), {"remove machine", "remove user"}, true},
  };
  for (const auto& c : cases) {
    Launcher l;
    // Both lists start with the entry, so user_present shows whether the user's remove ran and
    // succeeded.
    l.lists->machine.present = l.lists->user.present = true;
    if (c.machine_fails) l.lists->machine.fails.emplace("remove", *c.machine_fails);
    if (c.user_fails) l.lists->user.fails.emplace("remove", *c.user_fails);
    EXPECT_EQ(disable_launch_at_login(l.launcher), c.expected);
    EXPECT_EQ(l.lists->calls, c.calls);
    EXPECT_EQ(l.lists->user.present, c.user_present);
  }
}

TEST(LaunchAtLogin, OnWhenEitherListHoldsTheEntryAndNeitherSwitchesItOff) {
  struct Case {
    Lists::List machine;
    Lists::List user;
    bool on;
  } cases[] = {
      {{false, false, {}}, {false, false, {}}, false},
      {{true, false, {}}, {false, false, {}}, true},
      {{false, false, {}}, {true, false, {}}, true},
      {{true, false, {}}, {true, false, {}}, true},
      {{true, true, {}}, {false, false, {}}, false},
      {{false, false, {}}, {true, true, {}}, false},
      // A user's switched-off copy turns a machine-wide entry off, and a
      // machine-wide switch-off holds whichever list has the entry.
      {{true, false, {}}, {true, true, {}}, false},
      {{true, true, {}}, {true, false, {}}, false},
  };
  for (const auto& c : cases) {
    Launcher l;
    l.lists->machine = c.machine;
    l.lists->user = c.user;
    // The four flags are streamed to identify a failing case.
    EXPECT_EQ(launch_at_login_enabled(l.launcher), c.on)
        << c.machine.present << c.machine.off << c.user.present << c.user.off;
  }
}

TEST(LaunchAtLogin, ReadsTheUsersListOnlyWhenNeededAndAnswersAReadFailure) {
  {
    Launcher l;  // the machine's list has it: the user's is not asked
    l.lists->machine.present = true;
    l.lists->user.fails.emplace("exists", kBroken);
    EXPECT_EQ(launch_at_login_enabled(l.launcher), true);
    // Once the machine's list has the entry, the user's list is not asked whether it exists, but
    // both switches are read, since either one can turn it off.
    EXPECT_EQ(l.lists->calls, (Calls{"exists machine", "switched_off machine", "switched_off user"}));
  }
  {
    Launcher l;  // nowhere: no switch is read
    EXPECT_EQ(launch_at_login_enabled(l.launcher), false);
    EXPECT_EQ(l.lists->calls, (Calls{"exists machine", "exists user"}));
  }
  const std::pair<const char*, bool> failing[] = {
      {"exists", true}, {"exists", false}, {"switched_off", true}, {"switched_off", false}};
  // With the entry only in the user's list, all four reads are reached, so a failure in any of
  // them becomes the answer.
  for (const auto& [operation, in_machine] : failing) {
    Launcher l;
    l.lists->user.present = true;
    (in_machine ? l.lists->machine : l.lists->user).fails.emplace(operation, kBroken);
    EXPECT_EQ(launch_at_login_enabled(l.launcher), std::unexpected(kBroken.text)) << operation << in_machine;
  }
}

TEST(LaunchAtLogin, ALauncherThatCouldNotBeConfiguredAnswersWhy) {
  // A launcher built from an error answers every call with that error's text.
  LaunchAtLogin launcher{std::unexpected(std::string("No such file or directory (os error 2)"))};
  const auto why = std::unexpected(std::string("No such file or directory (os error 2)"));
  EXPECT_EQ(enable_launch_at_login(launcher), why);
  EXPECT_EQ(disable_launch_at_login(launcher), why);
  EXPECT_EQ(launch_at_login_enabled(launcher), why);
}

// The two commands as the panel calls them.
class AutostartCommands : public ::testing::Test {
 protected:
  // Registers the launcher on the fixture's app before each test; both commands look it up there.
  void SetUp() override { register_launch_at_login(*fixture.app, std::make_unique<FakeEntries>(lists)); }

  CommandReply dispatch(const std::string& name, Json args = Json::object()) {
    auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
    EXPECT_TRUE(dispatch_command(fixture.call(name, std::move(args), outcome))) << name;
    // Both commands answer inside the call, so the reply is ready before dispatch_command returns.
    EXPECT_TRUE(outcome->ready()) << name << " answered inside the call";
    return outcome->future.get();
  }
  static void expect(const CommandReply& reply, bool ok, const Json& json) {
    EXPECT_EQ(reply.ok, ok);
    // Replies are compared as dumped JSON, so a bool answer and a string answer never match.
    EXPECT_EQ(reply.json, json.dump());
  }

  std::shared_ptr<Lists> lists = std::make_shared<Lists>();
  testing::CommandFixture fixture;
};

TEST_F(AutostartCommands, AnswerTheStateReadBackAfterAChange) {
  expect(dispatch("get_autostart"), true, false);
  expect(dispatch("set_autostart", {{"enabled", false}}), true, false);
  lists->machine.fails.emplace("write", kDenied);
  // The machine write is refused, the user's list takes the entry, and the read-back reports true.
  expect(dispatch("set_autostart", {{"enabled", true}}), true, true);
  EXPECT_TRUE(lists->user.present);
  expect(dispatch("get_autostart"), true, true);
  // Switched off machine-wide, where this user may not write: turning it on
  // reads back false.
  lists->machine = {true, true, {{"write", kDenied}}};
  expect(dispatch("set_autostart", {{"enabled", true}}), true, false);
  lists->machine.fails.clear();
  // Disabling removes the entry from both lists.
  expect(dispatch("set_autostart", {{"enabled", false}}), true, false);
  EXPECT_FALSE(lists->machine.present || lists->user.present);
}

TEST_F(AutostartCommands, AFailedChangeIsTheAnswerAndNothingIsReadBack) {
  lists->machine.fails.emplace("write", kBroken);
  lists->calls.clear();
  // A failure that is not a permission refusal ends the command with its text, and no read-back
  // calls follow.
  expect(dispatch("set_autostart", {{"enabled", true}}), false, kBroken.text);
  EXPECT_EQ(lists->calls, Calls{"write machine"});
}

TEST_F(AutostartCommands, AnEnabledThatIsNoBoolChangesNothing) {
  const std::pair<Json, std::string> cases[] = {
      {Json{{"enabled", "yes"}},
       "invalid args `enabled` for command `set_autostart`: invalid type: string \"yes\", expected a boolean"},
      {Json::object(),
       "invalid args `enabled` for command `set_autostart`: command set_autostart missing required key enabled"},
  };
  for (const auto& [args, text] : cases) {
    expect(dispatch("set_autostart", args), false, text);
    // Invalid arguments are rejected before any list is touched.
    EXPECT_TRUE(lists->calls.empty()) << args.dump();
  }
}

TEST(AutostartCommandsWithoutLauncher, AnswerThatItIsNotSetUp) {
  testing::CommandFixture fixture;
  for (const auto& [name, args] : {std::pair{"get_autostart", Json::object()},
                                   std::pair{"set_autostart", Json{{"enabled", true}}}}) {
    auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
    ASSERT_TRUE(dispatch_command(fixture.call(name, args, outcome)));
    // Without register_launch_at_login, both commands answer with the same text.
    EXPECT_EQ(outcome->future.get().json, Json("launch at login is not set up").dump());
  }
}

}  // namespace
}  // namespace zarnu
