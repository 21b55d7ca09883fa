#pragma once
// The four ways the settings record travels as JSON: read from the text of
// "settings.json", to and from a JSON value around a patch, written indented
// into the file, and written compactly as a command reply.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/json/decode.hpp"
#include "settings/settings.hpp"

namespace zarnu {

inline constexpr std::string_view settings_shape_name = "struct Settings";
inline constexpr std::string_view kCallerIdShapeName = "struct CallerIdSettings";
inline constexpr std::string_view kPrinterShapeName = "struct PrinterSettings";
inline constexpr std::string_view kDisplayShapeName = "struct DisplaySettings";

// The record from JSON text: one object or array between optional whitespace.
// A key written twice, a byte-order mark and trailing characters fail.
Result<Settings> read_settings(std::string_view text);

// The record from a JSON value. Missing fields and sections take their defaults;
// unknown keys are ignored.
Result<Settings> settings_from_value(Json value);
Result<CallerIdSettings> caller_id_settings_from_value(const Json& value,
                                                        MemberOrder order = MemberOrder::Sorted);
Result<PrinterSettings> printer_settings_from_value(const Json& value,
                                                     MemberOrder order = MemberOrder::Sorted);
Result<DisplaySettings> display_settings_from_value(const Json& value,
                                                     MemberOrder order = MemberOrder::Sorted);

// Every field in declared order, none as null. Dumped compactly this is the
// reply of get_settings and set_settings.
Json settings_to_value(const Settings& settings);
Json caller_id_settings_to_value(const CallerIdSettings& section);

// Appends the file's text: two-space indent, no line feed after the last "}",
// non-ASCII text written as is.
void write_settings_pretty(const Settings& settings, std::string& out);

// The compact reply text.
std::string settings_reply_text(const Settings& settings);

}  // namespace zarnu
