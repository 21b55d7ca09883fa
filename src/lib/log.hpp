#pragma once
#include <string_view>

namespace zarnu {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

// Log targets of the system's own records.
inline constexpr std::string_view kLogLib = "zarnu_desktop_lib";
inline constexpr std::string_view kLogCallerId = "zarnu_desktop_lib::callerid";
inline constexpr std::string_view kLogUpdates = "zarnu_desktop_lib::updates";

// Never fails and never throws; a record below the level is dropped.
void log_message(LogLevel level, std::string_view target, std::string_view message);

}  // namespace zarnu
