#pragma once
// The error texts that pages see from the platform itself, shared by every
// backend so that a page meets the same words whichever desktop it runs on.
#include <string>
#include <string_view>

namespace zarnu {

// Framework operations are keyed "<module>:<operation>"; the colon keeps them
// apart from the system's own commands, which are bare snake_case names. The
// page bridge serves these four itself (page listeners and emission).
inline constexpr std::string_view kEventListen = "event:listen";
inline constexpr std::string_view kEventUnlisten = "event:unlisten";
inline constexpr std::string_view kEventEmit = "event:emit";
inline constexpr std::string_view kEventEmitTo = "event:emit_to";

// "Command {} not found": a name that the permission table admits but that
// nothing serves.
inline std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// "Command {} not allowed by ACL": every refused call.
inline std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// A window operation on a label that names no window.
inline std::string no_window_text(std::string_view label) { return "window not found: " + std::string(label); }

// A second window with a label already in use.
inline std::string window_exists_text(std::string_view label) {
  return "a window with the label `" + std::string(label) + "` already exists";
}

}  // namespace zarnu
