/*
 * Tests dispatch_command and the command table through CommandFixture::call, whose responder fills
 * a shared Outcome. Main-thread rows must answer before dispatch returns, which the dispatch
 * helper checks before reading the future. Task rows return handled at once and answer later from
 * the run time, shown here with a private table held back by a latch. The tests also fix
 * app_info's reply shape, show_main's window calls, exact name matching and the JSON form of
 * replies.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <latch>
#include <regex>
#include <set>
#include <thread>

#include "build_config.hpp"
#include "platform/commands/command_args.hpp"
#include "platform/commands/command_reply.hpp"
#include "app/commands/dispatch_command.hpp"
#include "identity/installation_id.hpp"
#include "platform/tasks.hpp"
#include "support/command_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::CommandFixture;
using Body = std::variant<Json, std::vector<std::uint8_t>>;

// Fails the test if the name was not handled or left its Outcome unready; EXPECT does not stop the
// test, so an unready outcome would then make future.get() wait.
CommandReply dispatch(CommandFixture& fixture, const std::string& name, Body body = Json::object()) {
  auto outcome = std::make_shared<CommandFixture::Outcome>();
  EXPECT_TRUE(dispatch_command(fixture.call(name, std::move(body), outcome))) << name;
  EXPECT_TRUE(outcome->ready()) << name << " answered inside the call";
  return outcome->future.get();
}

TEST(Dispatch, AppInfoAnswersTheObjectInItsKeyOrderWhateverTheArguments) {
  // Keeps the installation id out of the user's own folder when this is the
  // process's first app_info.
  testing::TempFolder data_home;
  // Set before the fixture is built; the final 1 overwrites any inherited value.
  setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
  CommandFixture fixture;
  testing::LogCapture log;
  // Bodies of every shape, binary included, must yield the same answer, because app_info ignores
  // its arguments.
  const Body bodies[] = {Json::object(), Json{{"x", 1}}, Json::array({1}), Json(nullptr),
                         std::vector<std::uint8_t>{1, 2}};
  std::optional<std::string> first_id;
  for (const auto& body : bodies) {
    CommandReply reply = dispatch(fixture, "app_info", body);
    ASSERT_TRUE(reply.ok);
    Json info = Json::parse(reply.json);
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"versionName", "versionCode", "os", "osVersion", "arch",
                                              "installationId", "panelUrl", "debug"}));
    EXPECT_EQ(info["versionName"], "1.0.0");
    EXPECT_EQ(info["versionCode"], 10000);
    EXPECT_EQ(info["os"], "linux");
    EXPECT_EQ(info["arch"], "x86_64");
    EXPECT_EQ(info["panelUrl"], build::panel_url);
    EXPECT_EQ(info["debug"], false);
    // Compact: no blanks outside strings.
    EXPECT_EQ(reply.json, info.dump());

    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    std::string release = names.release;
    std::string os_version = info["osVersion"];
    // osVersion must be three dotted numbers whose first two are a prefix of the kernel release;
    // "6.8.0", for example, is checked as "6.8" against the release.
    EXPECT_TRUE(std::regex_match(os_version, std::regex(R"(\d+\.\d+\.\d+)"))) << os_version;
    EXPECT_TRUE(release.starts_with(os_version.substr(0, os_version.rfind('.')))) << release;

    std::string id = info["installationId"];
    if (!first_id) first_id = id;
    // The installation id stays the same across every call in the process.
    EXPECT_EQ(id, *first_id);
  }
  // One INFO line per call, five in all.
  EXPECT_EQ(log.count(kLogLib, "INFO", "panel asked app_info"), std::size(bodies));
}

TEST(Dispatch, ShowMainBringsTheMainWindowForwardInOrderAndAnswersNull) {
  CommandFixture fixture;
  WindowParams params;
  params.label = "main";
  params.visible = false;
  ASSERT_TRUE(fixture.platform->create_window(params).has_value());
  // Starts hidden and minimized, so each of the three steps has something to undo.
  fixture.platform->windows["main"].minimized = true;
  // Cleared so only show_main's own calls are recorded.
  fixture.platform->calls.clear();

  for (const Body& body : {Body(Json::object()), Body(Json{{"a", 1}}), Body(Json("x")),
                           Body(std::vector<std::uint8_t>{0})}) {
    CommandReply reply = dispatch(fixture, "show_main", body);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "null");
  }
  const auto& window = fixture.platform->windows["main"];
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(window.minimized);
  EXPECT_TRUE(window.focused);
  // Only the first call's three steps are checked, in order; repeated calls may add more.
  EXPECT_EQ(std::vector<std::string>(fixture.platform->calls.begin(), fixture.platform->calls.begin() + 3),
            (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
}

TEST(Dispatch, ShowMainWithoutAMainWindowDoesNothingAndAnswersNull) {
  CommandFixture fixture;
  WindowParams params;
  params.label = "display";
  ASSERT_TRUE(fixture.platform->create_window(params).has_value());
  fixture.platform->calls.clear();
  CommandReply reply = dispatch(fixture, "show_main");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  // With no window labelled main, show_main makes no platform call at all.
  EXPECT_TRUE(fixture.platform->calls.empty());
}

TEST(Dispatch, NamesAreMatchedExactlyAndUnknownOnesAreLeftUnanswered) {
  CommandFixture fixture;
  // Case change, surrounding blanks, a shortened name, empty text, a trailing newline and a
  // framework operation name are all refused, and the outcome is never filled.
  for (const char* name : {"App_Info", "app_info ", " app_info", "appinfo", "app", "", "SHOW_MAIN",
                           "show_main\n", "event:listen"}) {
    auto outcome = std::make_shared<CommandFixture::Outcome>();
    EXPECT_FALSE(dispatch_command(fixture.call(name, Json::object(), outcome))) << name;
    EXPECT_FALSE(outcome->ready()) << name;
  }
}

TEST(Dispatch, EveryRowHasOneBodyAndADistinctName) {
  std::set<std::string_view> names;
  for (const CommandRow& row : command_table()) {
    // Exactly one of on_main_thread and as_task is set in every row.
    EXPECT_NE(row.on_main_thread == nullptr, row.as_task == nullptr) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
  EXPECT_TRUE(names.contains("app_info"));
  EXPECT_TRUE(names.contains("show_main"));
}

// A task row the way print_raw is built: it reads its arguments on the run
// time, after dispatch has returned.
std::latch* g_task_gate = nullptr;

// The coroutine waits on the gate first, so the test can see that dispatch_from returned before
// any reply.
const CommandRow kTaskTable[] = {
    {.name = "print_raw",
     .as_task = [](CommandCall call) -> boost::asio::awaitable<void> {
       g_task_gate->wait();
       auto printer = command_text_argument(call, "printer");
       // An argument error becomes the reply and ends the coroutine.
       if (!printer) co_return reply_null_or_error(call.responder, std::unexpected(printer.error()));
       auto base64 = command_text_argument(call, "base64");
       if (!base64) co_return reply_null_or_error(call.responder, std::unexpected(base64.error()));
       auto measure = [text = *base64] { return text.size(); };
       // Awaits run_blocking_job with the measuring lambda and resumes with its result, 4 for
       // "AAAA".
       auto length = co_await run_blocking_job(std::move(measure));
       reply_to_command(call.responder, command_success(Json{{"to", *printer}, {"length", length}}));
     }},
};

TEST(Dispatch, TaskCommandsReturnHandledAtOnceAndAnswerFromTheRunTime) {
  CommandFixture fixture;
  struct Case {
    Json args;
    CommandReply expected;
  } cases[] = {
      {Json{{"printer", "tcp://127.0.0.1"}}, command_error_from_text(
           "invalid args `base64` for command `print_raw`: command print_raw missing required key base64")},
      {Json{{"printer", 1}, {"base64", 2}}, command_error_from_text(
           "invalid args `printer` for command `print_raw`: invalid type: integer `1`, expected a string")},
      {Json{{"printer", "P"}, {"base64", "AAAA"}}, command_success(Json{{"to", "P"}, {"length", 4}})},
  };
  for (const auto& c : cases) {
    // A latch cannot be reset, so each case gets a new one.
    std::latch gate(1);
    g_task_gate = &gate;
    auto outcome = std::make_shared<CommandFixture::Outcome>();
    EXPECT_TRUE(dispatch_from(kTaskTable, fixture.call("print_raw", c.args, outcome)));
    // The gate is still closed, so no reply can exist yet.
    EXPECT_FALSE(outcome->ready());
    gate.count_down();
    // Waits until the coroutine, now released, has replied.
    CommandReply reply = outcome->future.get();
    EXPECT_EQ(reply.ok, c.expected.ok);
    EXPECT_EQ(reply.json, c.expected.json);
  }
}

TEST(Dispatch, RepliesAreCompactJsonAndErrorsAreJsonStrings) {
  // Keys keep their insertion order, b before a, rather than being sorted.
  EXPECT_EQ(command_success(Json{{"b", 1}, {"a", {true, nullptr}}}).json, R"({"b":1,"a":[true,null]})");
  CommandReply error = command_error_from_text("bad \"url\"\n\xd8\xb2");
  EXPECT_FALSE(error.ok);
  // Quotes and newline are escaped, while the non-ASCII UTF-8 bytes pass through unchanged.
  EXPECT_EQ(error.json, "\"bad \\\"url\\\"\\n\xd8\xb2\"");
  // A string that is no valid UTF-8 still gives an answer.
  EXPECT_TRUE(command_success(Json("\xff")).ok);
}

}  // namespace
}  // namespace zarnu
