/*
 * Runs the serial modem loop on its worker thread: each pass opens the port, sends the caller-id
 * command, and feeds read bytes through a ModemLineCutter whose lines are parsed and delivered as
 * calls. A failed open or read is logged, the port closed and the pause waited before the next
 * pass; a retirement ends the loop at its next check.
 */
#include "callerid/serial_reader.hpp"

#include <array>
#include <span>
#include <string_view>
#include <thread>

#include "base/log.hpp"
#include "callerid/call_delivery.hpp"
#include "callerid/modem_lines.hpp"
#include "callerid/phone_number.hpp"
#include "os/serial_port.hpp"

namespace zarnu {
namespace {

constexpr std::size_t kReadBufferSize = 256;
constexpr std::string_view kEnableCallerId = "AT+VCID=1\r";

}  // namespace

void run_serial_reader(SerialReaderStart start, std::stop_token stop) {
  const auto deliver = [&](std::string_view line) {
    auto number = parse_modem_line(line);
    if (!number) return;
    // Numbers found after the app has gone are dropped.
    if (auto app = start.app.lock()) deliver_call(app, std::move(*number), "serial", start.bring_to_front);
  };
  const auto retired = [&] { return stop.stop_requested() || start.closing.stop_requested(); };
  while (!retired()) {
    auto port = os::SerialPort::open(start.port, start.baud_rate, start.options.serial_timeout);
    if (!port) {
      log_message(LogLevel::Warn, kLogCallerId, "caller id: cannot open " + start.port + ": " + port.error());
    } else {
      log_message(LogLevel::Info, kLogCallerId,
                  "caller id: listening on " + start.port + " @ " + std::to_string(start.baud_rate));
      (void)port->write_all(
          std::span(reinterpret_cast<const std::uint8_t*>(kEnableCallerId.data()), kEnableCallerId.size()));

      // A fresh cutter for each opening, so a partial line from a failed port is not joined to new
      // bytes.
      ModemLineCutter lines;
      std::array<std::uint8_t, kReadBufferSize> buffer{};
      while (!retired()) {
        auto read = port->read(buffer);
        if (read.kind == os::SerialRead::Kind::Bytes) {
          for (std::size_t i = 0; i < read.count; ++i) lines.feed(buffer[i], deliver);
        } else if (read.kind == os::SerialRead::Kind::Nothing) {
          // Pauses after an empty read instead of polling again at once.
          std::this_thread::sleep_for(start.options.empty_read_pause);
        } else if (read.kind == os::SerialRead::Kind::Failed) {
          log_message(LogLevel::Warn, kLogCallerId, "caller id: " + start.port + " read failed: " + read.error);
          break;
        }
      }
      port->close();
    }
    // Retiring does not cut the pause short; only the owner's end does.
    wait_unless_stopped(start.closing, start.options.reopen_pause);
  }
  auto on_end = std::move(start.options.on_worker_end);
  // Clears the start record, releasing the app reference and tokens, before the end callback runs.
  start = {};
  if (on_end) on_end();
}

}  // namespace zarnu
