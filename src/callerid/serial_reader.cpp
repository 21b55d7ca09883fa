#include "callerid/serial_reader.hpp"

#include <array>
#include <string_view>
#include <thread>

#include "callerid/call_delivery.hpp"
#include "callerid/phone_number.hpp"
#include "base/log.hpp"
#include "os/serial_port.hpp"

namespace zarnu {
namespace {

constexpr std::size_t kReadBufferSize = 256;
constexpr std::size_t kLineLimit = 512;
constexpr std::string_view kEnableCallerId = "AT+VCID=1\r";

// Cuts the modem's bytes into lines; each byte is the character of the same
// code point, so bytes from 0x80 take two bytes of the line's UTF-8 text.
class LineCutter {
 public:
  template <class OnLine>
  void feed(std::uint8_t byte, OnLine&& on_line) {
    if (byte == '\r' || byte == '\n') {
      on_line(std::string_view(line_));
      line_.clear();
      return;
    }
    if (line_.size() >= kLineLimit) return;
    if (byte < 0x80) {
      line_ += static_cast<char>(byte);
    } else {
      line_ += static_cast<char>(0xC0 | (byte >> 6));
      line_ += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }

 private:
  std::string line_;
};

}  // namespace

void run_serial_reader(SerialReaderStart start) {
  const auto current = [&] { return caller_id_generation.load() == start.generation; };
  while (current()) {
    auto port = os::SerialPort::open(start.port, start.baud_rate, start.options.serial_timeout);
    if (!port) {
      log_message(LogLevel::Warn, kLogCallerId, "caller id: cannot open " + start.port + ": " + port.error());
    } else {
      log_message(LogLevel::Info, kLogCallerId,
                  "caller id: listening on " + start.port + " @ " + std::to_string(start.baud_rate));
      (void)port->write_all(std::span(reinterpret_cast<const std::uint8_t*>(kEnableCallerId.data()), kEnableCallerId.size()));

      LineCutter lines;
      std::array<std::uint8_t, kReadBufferSize> buffer{};
      const auto on_line = [&](std::string_view line) {
        if (auto number = parse_modem_line(line)) deliver_call(start.app, std::move(*number), "serial", start.bring_to_front);
      };
      while (current()) {
        auto read = port->read(buffer);
        if (read.kind == os::SerialRead::Kind::Bytes) {
          for (std::size_t i = 0; i < read.count; ++i) lines.feed(buffer[i], on_line);
        } else if (read.kind == os::SerialRead::Kind::Nothing) {
          std::this_thread::sleep_for(start.options.empty_read_pause);
        } else if (read.kind == os::SerialRead::Kind::Failed) {
          log_message(LogLevel::Warn, kLogCallerId, "caller id: " + start.port + " read failed: " + read.error);
          break;
        }
      }
      port->close();
    }
    std::this_thread::sleep_for(start.options.reopen_pause);
  }
  auto on_end = std::move(start.options.on_worker_end);
  start = {};  // lets go of the application before telling anyone
  if (on_end) on_end();
}

}  // namespace zarnu
