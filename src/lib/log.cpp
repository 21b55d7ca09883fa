#include "lib/log.hpp"

#include <cstdio>
#include <string>

namespace zarnu {
// Standard output only, until the file logger is set up.
void log_message(LogLevel level, std::string_view target, std::string_view message) {
  if (level > LogLevel::Info) return;
  static constexpr const char* names[] = {"ERROR", "WARN", "INFO"};
  std::string line = "[" + std::string(target) + "][" + names[static_cast<int>(level)] + "] " +
                     std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}
}  // namespace zarnu
