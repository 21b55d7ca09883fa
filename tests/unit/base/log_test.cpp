#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using namespace std::chrono;
using namespace std::string_view_literals;

// 2026-01-31 08:05:09 UTC
constexpr sys_seconds kFixedTime = sys_days{2026y / January / 31} + 8h + 5min + 9s;

struct Captured {
  std::mutex mutex;
  std::string text;
};

Logger make_logger(Captured& console) {
  return Logger([&console](std::string_view line) {
    std::lock_guard lock(console.mutex);
    console.text += line;
  }, [] { return system_clock::time_point(kFixedTime); });
}

TEST(Log, LineHasUtcStampTargetAndLevelEvenInAnotherTimeZone) {
  setenv("TZ", "Asia/Tehran", 1);
  tzset();
  EXPECT_EQ(format_log_line(kFixedTime, LogLevel::Warn, kLogLib, "second screen: no main window"),
            "[2026-01-31][08:05:09][zarnu_desktop_lib][WARN] second screen: no main window\n");
  EXPECT_EQ(format_log_line(kFixedTime, LogLevel::Error, kLogCallerId, "x"),
            "[2026-01-31][08:05:09][zarnu_desktop_lib::callerid][ERROR] x\n");
  unsetenv("TZ");
  tzset();
}

TEST(Log, ControlCharactersInAMessageAreEscapedSoARecordStaysOneLine) {
  struct Case {
    std::string_view message;
    std::string_view written;
  };
  const Case cases[] = {
      {"settings changed: a\n[2026-01-31][08:05:09][zarnu_desktop_lib][WARN] forged",
       "settings changed: a\\n[2026-01-31][08:05:09][zarnu_desktop_lib][WARN] forged"},
      {"cr\r tab\t nul\0x"sv, "cr\\r tab\\t nul\\u{0}x"},
      {"esc\x1b[2J del\x7f bell\x07", "esc\\u{1b}[2J del\\u{7f} bell\\u{7}"},
      // C1 controls and the Unicode line and paragraph separators, as UTF-8.
      {"nel\u0085 csi\u009b ls\u2028 ps\u2029", "nel\\u{85} csi\\u{9b} ls\\u{2028} ps\\u{2029}"},
      // Everything else is untouched: Persian, backslashes, quotes, other UTF-8 and stray bytes.
      {"چاپگر «x» \\n \"q\" \u00a0 \xff", "چاپگر «x» \\n \"q\" \u00a0 \xff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(kFixedTime, LogLevel::Info, kLogLib, c.message),
              "[2026-01-31][08:05:09][zarnu_desktop_lib][INFO] " + std::string(c.written) + "\n")
        << c.message;
  }
}

TEST(Log, InfoWarnErrorReachFileThenConsoleAndDebugTraceNowhere) {
  TempFolder folder;
  Captured console;
  Logger logger = make_logger(console);
  ASSERT_TRUE(logger.open_file(folder.path() / "a" / "logs").has_value());
  logger.write(LogLevel::Info, kLogLib, "info");
  logger.write(LogLevel::Debug, kLogLib, "debug");
  logger.write(LogLevel::Warn, kLogUpdates, "warn");
  logger.write(LogLevel::Trace, kLogLib, "trace");
  logger.write(LogLevel::Error, kLogLib, "error");
  const std::string expected =
      "[2026-01-31][08:05:09][zarnu_desktop_lib][INFO] info\n"
      "[2026-01-31][08:05:09][zarnu_desktop_lib::updates][WARN] warn\n"
      "[2026-01-31][08:05:09][zarnu_desktop_lib][ERROR] error\n";
  EXPECT_EQ(read_file(folder.path() / "a" / "logs" / "zarnu.log"), expected);
  EXPECT_EQ(console.text, expected);
}

TEST(Log, AppendsToAnExistingFile) {
  TempFolder folder;
  write_file(folder.path() / "zarnu.log", "earlier\n");
  Captured console;
  Logger logger = make_logger(console);
  ASSERT_TRUE(logger.open_file(folder.path()).has_value());
  logger.write(LogLevel::Info, kLogLib, "next");
  EXPECT_EQ(read_file(folder.path() / "zarnu.log"),
            "earlier\n[2026-01-31][08:05:09][zarnu_desktop_lib][INFO] next\n");
}

TEST(Log, FileAtTheLimitIsStartedAnewBeforeTheFirstLine) {
  for (std::uint64_t size : {2'000'000ull, 2'000'001ull}) {
    TempFolder folder;
    write_file(folder.path() / "zarnu.log", std::string(size, 'x'));
    Captured console;
    Logger logger = make_logger(console);
    ASSERT_TRUE(logger.open_file(folder.path()).has_value());
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "zarnu.log"), 0u) << size;
    logger.write(LogLevel::Info, kLogLib, "first");
    EXPECT_EQ(read_file(folder.path() / "zarnu.log"),
              "[2026-01-31][08:05:09][zarnu_desktop_lib][INFO] first\n");
  }
}

TEST(Log, LineThatWouldPassTheLimitStartsANewFile) {
  TempFolder folder;
  const auto path = folder.path() / "zarnu.log";
  write_file(path, std::string(1'999'990, 'x'));
  Captured console;
  Logger logger = make_logger(console);
  ASSERT_TRUE(logger.open_file(folder.path()).has_value());
  EXPECT_EQ(std::filesystem::file_size(path), 1'999'990u);

  // 46 bytes of stamp, target and level plus the message and the line feed.
  const std::string line = format_log_line(kFixedTime, LogLevel::Info, kLogLib, "m");
  ASSERT_GT(1'999'990 + line.size(), 2'000'000u);
  logger.write(LogLevel::Info, kLogLib, "m");
  EXPECT_EQ(read_file(path), line);
}

TEST(Log, LineThatExactlyReachesTheLimitStaysInTheFile) {
  TempFolder folder;
  const auto path = folder.path() / "zarnu.log";
  const std::string line = format_log_line(kFixedTime, LogLevel::Info, kLogLib, "m");
  write_file(path, std::string(2'000'000 - line.size(), 'x'));
  Captured console;
  Logger logger = make_logger(console);
  ASSERT_TRUE(logger.open_file(folder.path()).has_value());
  logger.write(LogLevel::Info, kLogLib, "m");
  EXPECT_EQ(std::filesystem::file_size(path), 2'000'000u);
  logger.write(LogLevel::Info, kLogLib, "m");
  EXPECT_EQ(read_file(path), line);
}

TEST(Log, OverlongLineGoesWholeIntoAnEmptyFile) {
  TempFolder folder;
  const auto path = folder.path() / "zarnu.log";
  Captured console;
  Logger logger = make_logger(console);
  ASSERT_TRUE(logger.open_file(folder.path()).has_value());
  const std::string huge(2'100'000, 'h');
  logger.write(LogLevel::Info, kLogLib, huge);
  EXPECT_EQ(std::filesystem::file_size(path),
            format_log_line(kFixedTime, LogLevel::Info, kLogLib, huge).size());
  logger.write(LogLevel::Info, kLogLib, "after");
  EXPECT_EQ(read_file(path), format_log_line(kFixedTime, LogLevel::Info, kLogLib, "after"));
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
  TempFolder folder;
  Captured console;
  Logger logger = make_logger(console);
  ASSERT_TRUE(logger.open_file(folder.path()).has_value());
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, t] {
      std::string message = "thread " + std::to_string(t) + " " + std::string(300, char('a' + t));
      for (int i = 0; i < kLines; ++i) logger.write(LogLevel::Info, kLogLib, message);
    });
  }
  threads.clear();
  for (const std::string& text : {read_file(folder.path() / "zarnu.log"), console.text}) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    const std::regex whole(R"(\[2026-01-31\]\[08:05:09\]\[zarnu_desktop_lib\]\[INFO\] thread (\d) ([a-h])\2{299})");
    while (std::getline(lines, line)) {
      EXPECT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
      ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
  }
}

TEST(Log, FolderThatCannotBeCreatedIsReportedWithTheLoggerNamed) {
  TempFolder folder;
  write_file(folder.path() / "blocker", "a file where the folder should be");
  Captured console;
  Logger logger = make_logger(console);
  auto opened = logger.open_file(folder.path() / "blocker" / "logs");
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().starts_with("logger: cannot create the log folder ")) << opened.error();
  EXPECT_NE(opened.error().find("blocker/logs: "), std::string::npos) << opened.error();
}

TEST(Log, FileThatCannotBeOpenedIsReported) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path() / "zarnu.log");
  Captured console;
  Logger logger = make_logger(console);
  auto opened = logger.open_file(folder.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().starts_with("logger: cannot open the log file ")) << opened.error();
}

TEST(Log, FailuresWhileWritingNeverReachTheCaller) {
  TempFolder folder;
  Logger logger([](std::string_view) { throw std::runtime_error("console gone"); },
                [] { return system_clock::time_point(kFixedTime); });
  ASSERT_TRUE(logger.open_file(folder.path() / "logs").has_value());
  std::filesystem::remove_all(folder.path() / "logs");
  EXPECT_NO_THROW(logger.write(LogLevel::Error, kLogLib, "still fine"));
}

}  // namespace
}  // namespace zarnu
