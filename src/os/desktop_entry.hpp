#pragma once
// The XDG desktop-entry format, as far as the app's own entries need it: the
// URL-scheme handler and the launch-at-login entry write Exec lines, and the
// launch-at-login entry is read back for the switch a desktop turns it off with.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zarnu::os {

// One argument of an Exec line, always in double quotes, escaped for the
// quoting rule and again for the key file. An error for text that no Exec line
// can carry (control characters).
Result<std::string> desktop_exec_argument(std::string_view argument);

// An Exec value that runs `program` with `arguments`: the program quoted, each
// argument bare when it holds no character the format reserves, else quoted.
Result<std::string> desktop_exec_value(std::string_view program, std::span<const std::string> arguments);

// A key-file line or part of one (desktop entries, mimeapps.list) without the
// blanks and carriage return around it.
std::string_view trim_key_file_text(std::string_view text);

// Whether the [Desktop Entry] group switches the entry off for a session:
// "Hidden" true, or "X-GNOME-Autostart-enabled" false.
bool desktop_entry_switched_off(std::string_view entry);

}  // namespace zarnu::os
