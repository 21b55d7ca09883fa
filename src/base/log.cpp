/*
 * Formats and writes log lines. format_log_line builds a UTC-stamped line with the message
 * escaped, and Logger writes it to a size-limited file and to a console sink under one mutex. When
 * a line would push the file past its limit, the file is deleted and recreated first. A file that
 * failed to reopen is retried on the next write.
 */
#include "base/log.hpp"

#include <ctime>
#include <system_error>
#include <utility>


namespace zarnu {

namespace {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
  }
  return "INFO";
}

void append_two_digits(std::string& out, int value) {
  // Only the last two decimal digits of value are written, so a four-digit year is passed as two
  // halves.
  out.push_back(static_cast<char>('0' + (value / 10) % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

void append_hex_escape(std::string& out, unsigned code) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[code % 16]);
    code /= 16;
  } while (code != 0);
  out += "\\u{";
  out += digits;
  out += '}';
}

// A message may carry text from anywhere (a patch key, a path, a page's
// words); none of it may end the line early or steer a terminal. Control
// characters, C0 and C1 and DEL, and the Unicode line and paragraph
// separators are written as escapes; everything else goes through unchanged.
void append_escaped(std::string& line, std::string_view message) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto byte = static_cast<unsigned char>(message[i]);
    // Reading past the end yields 0, which matches no continuation byte, so a sequence cut short
    // is copied unchanged.
    const auto next = [&](std::size_t ahead) {
      return i + ahead < message.size() ? static_cast<unsigned char>(message[i + ahead]) : 0u;
    };
    if (byte == '\n') {
      line += "\\n";
    } else if (byte == '\r') {
      line += "\\r";
    } else if (byte == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      append_hex_escape(line, byte);
    } else if (byte == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
      append_hex_escape(line, next(1));
      i += 1;
    } else if (byte == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
      // The two separators are 0xE2 0x80 0xA8 and 0xE2 0x80 0xA9; for the first, 0x2000 + 0xA8 -
      // 0x80 gives 0x2028.
      append_hex_escape(line, 0x2000 + next(2) - 0x80);
      i += 2;
    } else {
      line += static_cast<char>(byte);
    }
  }
}

// Paths are UTF-16 on Windows, where only the wide fopen takes them whole.
std::FILE* open_for_append(const std::filesystem::path& path) {
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"ab");
#else
  return std::fopen(path.c_str(), "ab");
#endif
}

void write_to_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string logger_error(std::string_view what, const std::filesystem::path& path,
                         const std::error_code& error) {
  return "logger: cannot " + std::string(what) + " " + path.string() + ": " + error.message();
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view target, std::string_view message) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // The stamp is UTC whatever the local time zone.
  gmtime_r(&seconds, &utc);
  std::string line;
  line.reserve(32 + target.size() + message.size());
  line += '[';
  int year = utc.tm_year + 1900;
  append_two_digits(line, year / 100);
  append_two_digits(line, year % 100);
  line += '-';
  append_two_digits(line, utc.tm_mon + 1);
  line += '-';
  append_two_digits(line, utc.tm_mday);
  line += "][";
  append_two_digits(line, utc.tm_hour);
  line += ':';
  append_two_digits(line, utc.tm_min);
  line += ':';
  append_two_digits(line, utc.tm_sec);
  line += "][";
  line += target;
  line += "][";
  line += level_name(level);
  line += "] ";
  append_escaped(line, message);
  line += '\n';
  return line;
}

Logger::Logger(Sink console, WallClock clock, std::uint64_t file_limit)
    : console_(console ? std::move(console) : Sink(write_to_stdout)),
      clock_(clock ? std::move(clock) : WallClock([] { return std::chrono::system_clock::now(); })),
      limit_(file_limit) {}

Status Logger::open_file(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(logger_error("create the log folder", folder, error));
  auto path = folder / kLogFileName;
  FilePtr file(open_for_append(path));
  if (!file) {
    return std::unexpected(
        logger_error("open the log file", path, std::error_code(errno, std::generic_category())));
  }
  // A size that cannot be read counts as zero, so the existing file is simply appended to.
  auto size = std::filesystem::file_size(path, error);
  // Path and handle are stored before the restart below, which reopens path_; a failed restart
  // still leaves a path for write_to_file to retry.
  path_ = path;
  file_ = std::move(file);
  size_ = error ? 0 : size;
  if (size_ >= limit_ && !start_file_anew()) {
    return std::unexpected(logger_error("start the log file anew", path,
                                        std::error_code(errno, std::generic_category())));
  }
  return {};
}

bool Logger::start_file_anew() {
  // The handle is closed before the file is removed and opened again; a failed removal is ignored.
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  file_.reset(open_for_append(path_));
  size_ = 0;
  return file_ != nullptr;
}

void Logger::write_to_file(std::string_view line) {
  // A file lost at an earlier restart is tried again, so one bad moment does
  // not silence the file for the rest of the process.
  if (!file_ && !path_.empty() && !start_file_anew()) return;
  if (!file_) return;
  // Testing size_ > 0 lets a line longer than the whole limit go into an empty file. For example,
  // with a limit of 100, 90 bytes written and a 20-byte line, the file restarts and then holds
  // those 20 bytes.
  if (size_ > 0 && size_ + line.size() > limit_ && !start_file_anew()) return;
  std::size_t written = std::fwrite(line.data(), 1, line.size(), file_.get());
  std::fflush(file_.get());
  size_ += written;
}

void Logger::write(LogLevel level, std::string_view target, std::string_view message) noexcept {
  // Levels ordered after Info are dropped before any formatting.
  if (level > LogLevel::Info) return;
  try {
    // The time is read and the line formatted before the lock is taken; file and console are then
    // written under the lock, so both sinks see lines in the same order.
    std::string line = format_log_line(clock_(), level, target, message);
    std::lock_guard lock(mutex_);
    write_to_file(line);
    console_(line);
  } catch (...) {
    // Logging never fails its caller.
  }
}

std::filesystem::path Logger::file_path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

Logger::Sink Logger::replace_console(Sink console) {
  std::lock_guard lock(mutex_);
  // An empty sink restores standard output; the previous sink is handed back.
  return std::exchange(console_, console ? std::move(console) : Sink(write_to_stdout));
}

Logger& process_logger() {
  // A function-local static is constructed once, on first use, even when several threads call this
  // at once.
  static Logger logger;
  return logger;
}


void log_message(LogLevel level, std::string_view target, std::string_view message) {
  process_logger().write(level, target, message);
}

}  // namespace zarnu
