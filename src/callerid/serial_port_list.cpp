/*
 * Maps the system's port listing to panel entries and to JSON objects of name and label, keeping
 * the listing's order.
 */
#include "callerid/serial_port_list.hpp"

namespace zarnu {

Json to_json(const SerialPortEntry& entry) {
  Json json = Json::object();
  json["name"] = entry.name;
  json["label"] = entry.label;
  return json;
}

Json to_json(const std::vector<SerialPortEntry>& entries) {
  Json json = Json::array();
  for (const auto& entry : entries) json.push_back(to_json(entry));
  return json;
}

std::string serial_port_label(const os::SerialPortInfo& port) {
  if (!port.usb) return port.name;
  // For example, a USB port "COM3" without a product text is labelled "COM3 · USB".
  return port.name + " · " + port.product.value_or("USB");
}

Result<std::vector<SerialPortEntry>> list_serial_ports(const SerialPortLister& lister) {
  auto ports = lister();
  // The lister's own error text is dropped; panels get only the fixed failure text.
  if (!ports) return std::unexpected(std::string(kSerialListingFailedText));
  std::vector<SerialPortEntry> entries;
  entries.reserve(ports->size());
  for (const auto& port : *ports) entries.push_back({port.name, serial_port_label(port)});
  return entries;
}

}  // namespace zarnu
