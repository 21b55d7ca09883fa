#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zarnu {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

// Log targets of the system's own records.
inline constexpr std::string_view kLogLib = "zarnu_desktop_lib";
inline constexpr std::string_view kLogCallerId = "zarnu_desktop_lib::callerid";
inline constexpr std::string_view kLogUpdates = "zarnu_desktop_lib::updates";

// Never fails and never throws; a record below the level is dropped.
void log_message(LogLevel level, std::string_view target, std::string_view message);

// One formatted record: "[date][time][target][LEVEL] message" and a line feed,
// the time in UTC. Control characters of the message are escaped ("\n",
// "\r", "\t", else "\u{1b}" with the code point in hex), so a record is
// always exactly one line.
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view target, std::string_view message);

inline constexpr std::uint64_t kLogFileLimit = 2'000'000;
inline constexpr std::string_view kLogFileName = "zarnu.log";

// Writes each admitted record whole, first to the log file (when one is open)
// and then to the console sink. The file is deleted and started anew rather
// than grown past the limit.
class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // Without arguments the console is standard output and the time is the
  // system's.
  explicit Logger(Sink console = {}, WallClock clock = {},
                  std::uint64_t file_limit = kLogFileLimit);

  // Creates the folder with its parents and opens "zarnu.log" there for
  // appending. The error names the logger and what failed.
  Status open_file(const std::filesystem::path& folder);

  void write(LogLevel level, std::string_view target, std::string_view message) noexcept;

  std::filesystem::path file_path() const;

  // Swaps the console sink and returns the one it replaces; tests capture the
  // lines of the process-wide logger this way.
  Sink replace_console(Sink console);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

  bool start_file_anew();
  void write_to_file(std::string_view line);

  mutable std::mutex mutex_;
  Sink console_;
  WallClock clock_;
  std::uint64_t limit_;
  std::filesystem::path path_;
  FilePtr file_;
  std::uint64_t size_ = 0;
};

// The logger behind log_message, shared by every thread of the process.
Logger& process_logger();

}  // namespace zarnu
