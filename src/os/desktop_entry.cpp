/*
 * Writes Exec values for the app's desktop entries and reads back whether an entry is switched
 * off. desktop_exec_value always quotes the program and quotes an argument only when it needs it,
 * both through desktop_exec_argument. That function escapes twice: first for the Exec quoting
 * rule, then for the key file's own backslash escapes and for percent field codes.
 * desktop_entry_switched_off scans the text line by line, tracks which group it is in, and keeps
 * the last value seen for two keys.
 */
#include "os/desktop_entry.hpp"

#include <optional>

namespace zarnu::os {

namespace {

// Any of these characters forces an argument into quotes; an argument with none of them and no
// control characters goes in bare.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`%";

// A boolean as key-file readers take it; anything else is no value.
std::optional<bool> boolean_value(std::string_view value) {
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return std::nullopt;
}

}  // namespace

std::string_view trim_key_file_text(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

Result<std::string> desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // Control characters and DEL cannot be carried by an Exec line at all, so the whole argument
    // fails instead of being escaped.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::unexpected("the path cannot be written into a desktop entry: " + std::string(argument));
    }
    // Example: a$b becomes "a\$b" after this pass and "a\\$b" after the key-file pass; 50% ends as
    // "50%%".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The key file reads its own escapes before the Exec rules apply, and a
  // lone "%" would start a field code.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    if (c == '%') escaped += '%';
    escaped += c;
  }
  return escaped;
}

Result<std::string> desktop_exec_value(std::string_view program, std::span<const std::string> arguments) {
  auto value = desktop_exec_argument(program);
  if (!value) return value;
  for (const auto& argument : arguments) {
    *value += ' ';
    // An empty argument is never bare, so it is written as "" and still counts as an argument.
    bool bare = !argument.empty() && argument.find_first_of(kReserved) == std::string::npos;
    for (char c : argument) bare = bare && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    if (bare) {
      *value += argument;
      continue;
    }
    auto quoted = desktop_exec_argument(argument);
    if (!quoted) return quoted;
    *value += *quoted;
  }
  return value;
}

// Lines outside [Desktop Entry] and lines without '=' are skipped. A value that is not a boolean
// sets its key back to none.
bool desktop_entry_switched_off(std::string_view entry) {
  bool in_group = false;
  std::optional<bool> hidden;
  std::optional<bool> enabled;
  while (!entry.empty()) {
    auto end = entry.find('\n');
    auto line = trim_key_file_text(entry.substr(0, end));
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    auto equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    auto key = trim_key_file_text(line.substr(0, equals));
    auto value = boolean_value(trim_key_file_text(line.substr(equals + 1)));
    // A later line of the same key wins, as key-file readers have it.
    if (key == "Hidden") hidden = value;
    if (key == "X-GNOME-Autostart-enabled") enabled = value;
  }
  // Example: Hidden=true followed by Hidden=yes leaves hidden as none, so the entry counts as on
  // unless X-GNOME-Autostart-enabled is false.
  return hidden == true || enabled == false;
}

}  // namespace zarnu::os
