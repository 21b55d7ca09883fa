#pragma once
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "callerid/caller_id_workers.hpp"
#include "platform/app.hpp"

namespace zarnu {

struct SerialReaderStart {
  std::weak_ptr<App> app;
  std::string port;  // the device path as configured
  std::uint32_t baud_rate = 9600;
  bool bring_to_front = true;
  CallerIdWorkerOptions options;
  std::stop_token closing;  // the owner goes: no pause is waited out any more
};

// The serial modem reader's thread body: opens the port, asks the modem for
// caller numbers, delivers each number line from "serial", and reopens the
// port 5 seconds after a failure, until it is retired through `stop`. Once
// retired it finishes its read, closes the port, and still waits out its pause.
void run_serial_reader(SerialReaderStart start, std::stop_token stop);

}  // namespace zarnu
