#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callerid/caller_id_workers.hpp"
#include "platform/fake/fake_platform.hpp"
#include "unit/callerid/worker_probe.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using testing::FakePlatform;
using testing::WorkerProbe;

CallerIdSettings section(std::string source, std::optional<std::string> port = std::nullopt) {
  CallerIdSettings s;
  s.source = std::move(source);
  s.serial_port = std::move(port);
  s.http_port = 0;  // any free port: the listener only has to come up
  return s;
}

TEST(StartCallerId, StartsOnlyTheWorkerTheSectionSelects) {
  struct Case {
    CallerIdSettings section;
    bool starts;
  };
  const std::vector<Case> cases = {
      {section("off"), false},
      {section("serial"), false},
      {section("Serial", "/dev/null-modem"), false},
      {section("HTTP"), false},
      {section("serial "), false},
      {section("modem", "/dev/x"), false},
      {section("serial", ""), true},
      {section("serial", "/nonexistent/modem"), true},
      {section("http"), true},
  };
  auto app = std::make_shared<App>(std::make_shared<FakePlatform>(), nullptr, std::vector<std::string>{});
  for (const auto& c : cases) {
    SCOPED_TRACE("source `" + c.section.source + "` port `" + c.section.serial_port.value_or("(none)") + "`");
    testing::LogCapture log;
    WorkerProbe probe;
    const auto before = caller_id_workers(*app)->generation();
    start_caller_id(app, c.section, probe.options());
    EXPECT_EQ(caller_id_workers(*app)->generation(), before + 1);
    EXPECT_EQ(probe.running(), c.starts);
    start_caller_id(app, section("off"));  // retires it
    ASSERT_TRUE(probe.wait_for_end());
    if (c.section.source == "http" && c.starts) {
      EXPECT_EQ(log.count(kLogCallerId, "INFO", "caller id: listening on http://127.0.0.1:0/call"), 1u);
    }
    if (c.section.serial_port && c.section.serial_port->empty() && c.starts) {
      // A reader retired at once may end before its first attempt; if it
      // tried, it failed and said so.
      for (const auto& line : log.lines()) EXPECT_NE(line.find("caller id: cannot open : "), std::string::npos) << line;
    }
  }
}

TEST(StartCallerId, OnlyTheLastOfQuickRestartsStaysCurrent) {
  auto app = std::make_shared<App>(std::make_shared<FakePlatform>(), nullptr, std::vector<std::string>{});
  testing::LogCapture log;
  WorkerProbe first, second;
  start_caller_id(app, section("serial", ""), first.options());
  start_caller_id(app, section("serial", ""), second.options());
  EXPECT_TRUE(first.wait_for_end(std::chrono::seconds(2)));
  EXPECT_TRUE(second.running());  // still retrying every pause
  start_caller_id(app, section("off"));
  EXPECT_TRUE(second.wait_for_end());
}

TEST(StartCallerId, ARetiredReaderWaitsOutItsPauseUnlessTheAppGoes) {
  auto app = std::make_shared<App>(std::make_shared<FakePlatform>(), nullptr, std::vector<std::string>{});
  testing::LogCapture log;
  WorkerProbe probe;
  auto options = WorkerProbe::fast_options();
  options.reopen_pause = std::chrono::milliseconds(400);
  start_caller_id(app, section("serial", ""), probe.options(options));
  ASSERT_TRUE(testing::eventually([&] { return log.lines().size() == 1; }));  // the first open failed
  start_caller_id(app, section("off"));
  // Retired in its pause: it ends only when the pause is over.
  EXPECT_TRUE(probe.running());
  EXPECT_EQ(caller_id_workers(*app)->running(), 1u);
  EXPECT_TRUE(probe.wait_for_end());
  EXPECT_EQ(log.lines().size(), 1u);  // no second attempt

  // The app's end cuts even the program's 5-second pause short: the workers
  // hold the app weakly, so nothing keeps it, and its owner of the workers
  // stops and joins them.
  start_caller_id(app, section("serial", ""), probe.options(CallerIdWorkerOptions{}));
  ASSERT_TRUE(testing::eventually([&] { return log.lines().size() == 2; }));
  const auto dropped_at = std::chrono::steady_clock::now();
  app.reset();
  EXPECT_FALSE(probe.running());
  EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, std::chrono::seconds(2));
}

}  // namespace
}  // namespace zarnu
