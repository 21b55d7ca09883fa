/*
 * Holds the program's settings as plain values with their defaults. Each section and the whole use
 * defaulted equality, so a change can be found by comparing an old and a new value member by
 * member.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zarnu {

struct CallerIdSettings {
  // Starts as "off", so a fresh install runs no caller-ID source until one is chosen.
  std::string source = "off";
  std::optional<std::string> serial_port;
  std::uint32_t baud_rate = 9600;
  std::uint16_t http_port = 47115;
  bool bring_to_front = true;

  // None and an empty port differ; the restart of caller ID rests on this.
  friend bool operator==(const CallerIdSettings&, const CallerIdSettings&) = default;
};

struct PrinterSettings {
  // Unset means no printer was chosen, which differs from a name that is empty.
  std::optional<std::string> name;
  std::uint16_t paper_mm = 80;
  bool auto_print = false;
  friend bool operator==(const PrinterSettings&, const PrinterSettings&) = default;
};

struct DisplaySettings {
  // Unset means no monitor was chosen.
  std::optional<std::string> monitor;
  bool open_on_start = false;
  friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

struct Settings {
  bool sound = true;
  CallerIdSettings caller_id;
  PrinterSettings printer;
  DisplaySettings display;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// Gives the same values as a default-constructed section, for callers that reset caller ID alone.
inline CallerIdSettings default_caller_id_settings() { return CallerIdSettings{}; }

}  // namespace zarnu
