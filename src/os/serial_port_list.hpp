#pragma once
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zarnu::os {

// One serial port that the system knows of.
struct SerialPortInfo {
  std::string name;  // what SerialPort::open takes, such as /dev/ttyUSB0
  bool usb = false;  // a USB adapter
  std::optional<std::string> product;  // the USB device's product text, when it has one
  friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;
};

// The serial ports and modems of the machine, in the system's own order;
// parallel ports are never among them. Read afresh on every call.
Result<std::vector<SerialPortInfo>> enumerate_serial_ports();

}  // namespace zarnu::os
