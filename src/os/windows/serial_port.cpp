/*
 * Opens a serial port for 8-bit, no-parity, one-stop-bit transfers without flow control, and reads
 * and writes it with time-outs. SerialPort keeps its handle inside a heap-allocated Handle, so
 * moving the object moves the handle. close() empties that Handle, after which read and write_all
 * report ERROR_INVALID_HANDLE's message. Every failure text is the system's message with the os
 * error suffix removed.
 */
#include "os/serial_port.hpp"

#include <windows.h>

#include "os/os_error.hpp"
#include "os/windows/unique_handle.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

struct SerialPort::Handle {
  UniqueHandle port;
};

namespace {

// The system's message alone, trimmed, as the modem reader logs it.
std::string system_message(DWORD error) {
  std::string text = os_error_text(static_cast<int>(error));
  // os_error_text always ends with " (os error N)", so cutting at the last such suffix leaves only
  // the message.
  text.erase(text.rfind(" (os error "));
  auto first = text.find_first_not_of(" \t\r\n");
  auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "COM3" is opened as "\\.\COM3", which also reaches COM10 and above; a
// name that already starts with a backslash is a device path of its own.
std::wstring device_path(std::string_view name) {
  if (!name.empty() && name.front() == '\\') return to_wide(name);
  // For "COM3" this gives "\\.\COM3".
  return L"\\\\.\\" + to_wide(name);
}

}  // namespace

Result<SerialPort> SerialPort::open(std::string_view device, std::uint32_t baud_rate,
                                    std::chrono::milliseconds timeout) {
  const auto fail = [](DWORD error) { return std::unexpected(system_message(error)); };
  // Share mode 0 opens the port exclusively, so a port another process holds fails here.
  UniqueHandle port(::CreateFileW(device_path(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!port) return fail(::GetLastError());

  DCB control{};
  control.DCBlength = sizeof control;
  // Reading the current state first keeps every field not set below as the driver had it.
  if (!::GetCommState(port.get(), &control)) return fail(::GetLastError());
  control.BaudRate = baud_rate;
  control.ByteSize = 8;
  control.Parity = NOPARITY;
  control.StopBits = ONESTOPBIT;
  control.fBinary = TRUE;
  control.fParity = FALSE;
  control.fOutxCtsFlow = FALSE;
  control.fOutxDsrFlow = FALSE;
  // DTR and RTS are held off, and neither a hardware nor an XON/XOFF handshake is used.
  control.fDtrControl = DTR_CONTROL_DISABLE;
  control.fDsrSensitivity = FALSE;
  control.fOutX = FALSE;
  control.fInX = FALSE;
  control.fErrorChar = FALSE;
  control.fNull = FALSE;
  control.fRtsControl = RTS_CONTROL_DISABLE;
  control.fAbortOnError = FALSE;
  if (!::SetCommState(port.get(), &control)) return fail(::GetLastError());

  // MAXDWORD for both read values makes a read return as soon as a byte is
  // there, and otherwise after the constant.
  const auto limit = static_cast<DWORD>(timeout.count());
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  // The same limit in milliseconds bounds a read and a whole write.
  timeouts.ReadTotalTimeoutConstant = limit;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = limit;
  if (!::SetCommTimeouts(port.get(), &timeouts)) return fail(::GetLastError());
  // Only a port whose state and time-outs were both set is wrapped into a SerialPort.
  return SerialPort(std::make_unique<Handle>(Handle{std::move(port)}));
}

SerialPort::SerialPort(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SerialPort::SerialPort(SerialPort&&) noexcept = default;
SerialPort& SerialPort::operator=(SerialPort&&) noexcept = default;
SerialPort::~SerialPort() = default;

void SerialPort::close() { handle_.reset(); }

SerialRead SerialPort::read(std::span<std::uint8_t> buffer) {
  if (!handle_) return {SerialRead::Kind::Failed, 0, system_message(ERROR_INVALID_HANDLE)};
  // Requests beyond MAXDWORD bytes are cut to MAXDWORD, and the read returns what arrived.
  const DWORD wanted = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());
  DWORD got = 0;
  if (!::ReadFile(handle_->port.get(), buffer.data(), wanted, &got, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_TIMEOUT) return {SerialRead::Kind::TimedOut, 0, {}};
    if (error == ERROR_IO_PENDING) return {SerialRead::Kind::WouldBlock, 0, {}};
    return {SerialRead::Kind::Failed, 0, system_message(error)};
  }
  // With these time-outs an empty read is the time-out running out.
  if (got == 0) return {SerialRead::Kind::TimedOut, 0, {}};
  return {SerialRead::Kind::Bytes, got, {}};
}

Status SerialPort::write_all(std::span<const std::uint8_t> bytes) {
  if (!handle_) return std::unexpected(system_message(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle_->port.get(), bytes.data(), chunk, &written, nullptr))
      return std::unexpected(system_message(::GetLastError()));
    // A write that moves no bytes means the write time-out ran out, and it is reported with
    // ERROR_TIMEOUT's message.
    if (written == 0) return std::unexpected(system_message(ERROR_TIMEOUT));
    // Partial writes loop on the rest, so 10 bytes with 4 written leave 6 for the next call.
    bytes = bytes.subspan(written);
  }
  return {};
}

}  // namespace zarnu::os
