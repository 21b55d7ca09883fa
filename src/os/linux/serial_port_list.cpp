#include "os/serial_port_list.hpp"

#include <libserialport.h>

#include <memory>

namespace zarnu::os {

namespace {

struct PortListFree {
  void operator()(sp_port** list) const { sp_free_port_list(list); }
};

}  // namespace

// libserialport reads the kernel's device tree (/sys/class/tty): devices with
// a driver behind them, the 8250 driver's empty slots left out.
Result<std::vector<SerialPortInfo>> enumerate_serial_ports() {
  sp_port** raw = nullptr;
  if (const sp_return listed = sp_list_ports(&raw); listed != SP_OK) {
    std::string text = "the serial ports cannot be listed";
    // Only a failed system call leaves a message behind.
    if (listed == SP_ERR_FAIL) {
      char* message = sp_last_error_message();
      if (message) text += std::string(": ") + message;
      sp_free_error_message(message);
    }
    return std::unexpected(std::move(text));
  }
  std::unique_ptr<sp_port*, PortListFree> list(raw);
  std::vector<SerialPortInfo> ports;
  for (sp_port** port = list.get(); *port; ++port) {
    SerialPortInfo info;
    if (const char* name = sp_get_port_name(*port)) info.name = name;
    info.usb = sp_get_port_transport(*port) == SP_TRANSPORT_USB;
    if (info.usb) {
      if (const char* product = sp_get_port_usb_product(*port)) info.product = product;
    }
    ports.push_back(std::move(info));
  }
  return ports;
}

}  // namespace zarnu::os
