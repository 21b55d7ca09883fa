#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zarnu::os {

// What one read of a serial port came to.
struct SerialRead {
  enum class Kind { Bytes, Nothing, TimedOut, WouldBlock, Failed };
  Kind kind = Kind::Nothing;
  std::size_t count = 0;  // for Bytes
  std::string error;      // for Failed
};

// A serial port opened for a modem: the given baud rate, 8 data bits, no
// parity, 1 stop bit, no flow control, DTR and RTS left unasserted, raw bytes.
// Held exclusively; closed when the object goes.
class SerialPort {
 public:
  // `device` is a path such as /dev/ttyUSB0. The error is the system's
  // message for the failed step.
  static Result<SerialPort> open(std::string_view device, std::uint32_t baud_rate,
                                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

  SerialPort(SerialPort&&) noexcept;
  SerialPort& operator=(SerialPort&&) noexcept;
  ~SerialPort();

  // Returns as soon as at least one byte has arrived, or after the time-out.
  SerialRead read(std::span<std::uint8_t> buffer);
  // Writes every byte, each wait bounded by the time-out.
  Status write_all(std::span<const std::uint8_t> bytes);
  void close();

 private:
  struct Handle;
  explicit SerialPort(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace zarnu::os
