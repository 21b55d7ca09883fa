#pragma once
#include <cstdint>
#include <string>

#include "callerid/caller_id_workers.hpp"
#include "platform/app.hpp"

namespace zarnu {

struct SerialReaderStart {
  AppHandle app;
  std::string port;  // the device path as configured
  std::uint32_t baud_rate = 9600;
  bool bring_to_front = true;
  std::uint64_t generation = 0;
  CallerIdWorkerOptions options;
};

// The serial modem reader's thread body: opens the port, asks the modem for
// caller numbers, delivers each number line from "serial", and reopens the
// port every 5 seconds after a failure, until it is retired.
void run_serial_reader(SerialReaderStart start);

}  // namespace zarnu
