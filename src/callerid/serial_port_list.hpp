#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "os/serial_port_list.hpp"

namespace zarnu {

// The one failure text of the listing that panels know.
inline constexpr std::string_view kSerialListingFailedText = "Unable to determine number of Ports GUIDs";

// One port as the panel shows it for picking the modem.
struct SerialPortEntry {
  std::string name;   // what the `serialPort` setting holds
  std::string label;  // for people
  friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};

Json to_json(const SerialPortEntry& entry);
Json to_json(const std::vector<SerialPortEntry>& entries);

// A USB adapter is "{name} · {product}", or "{name} · USB" without a product
// text; any other port is its name alone.
std::string serial_port_label(const os::SerialPortInfo& port);

// Where the ports come from; tests hand in their own.
using SerialPortLister = std::function<Result<std::vector<os::SerialPortInfo>>()>;

// The `list_serial_ports` command: every listed port, in the listing's order.
Result<std::vector<SerialPortEntry>> list_serial_ports(const SerialPortLister& lister = os::enumerate_serial_ports);

}  // namespace zarnu
