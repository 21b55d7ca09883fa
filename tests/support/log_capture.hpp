/*
 * Swaps the process logger's console sink for one that stores each line, and puts the previous
 * sink back in the destructor. Lines are appended under the mutex, and lines() returns a copy
 * taken under it. count() matches only the end of each line, so any prefix the logger writes
 * before the target tag does not matter.
 */
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace zarnu::testing {

// Collects what the process-wide logger writes while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = process_logger().replace_console([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Restores exactly the sink replaced at construction, so nested captures must end in reverse
  // order.
  ~LogCapture() { process_logger().replace_console(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Lines that end with "[target][LEVEL] message\n".
  std::size_t count(std::string_view target, std::string_view level, std::string_view message) {
    // For example, count("lib", "WARN", "x") counts lines ending in "[lib][WARN] x\n".
    std::string tail = "[" + std::string(target) + "][" + std::string(level) + "] " +
                       std::string(message) + "\n";
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.ends_with(tail) ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  Logger::Sink previous_;
};

}  // namespace zarnu::testing
