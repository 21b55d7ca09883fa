#pragma once
// The rules by which the serial listing reads what Windows keeps about a
// port: the port name's registry value, the device instance ID that tells a
// USB adapter, and the registry's serial map that fills in what the device
// classes left out.
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/serial_port_list.hpp"
#include "os/windows/registry_key.hpp"

namespace zarnu::os {

// A port name as a registry value holds it: the UTF-16 text of a REG_SZ value
// of at most 520 bytes and an even length, ill-formed units as U+FFFD, the
// trailing NULs dropped. Nothing for any other value.
std::optional<std::string> port_name_text(const RegistryValue& value);

// What a device instance ID says about the device.
enum class UsbIdKind {
  NotUsb,
  Usb,                 // "VID_xxxx&PID_xxxx" (or "+PID_"), both groups hexadecimal
  InterfaceOfParent,   // the same followed by "&MI_xx" (or "+MI_"): one interface of a
                       // composite device, which the parent's ID must show to be USB
};
UsbIdKind usb_id_kind(std::string_view instance_id);

// The distinct port names of the serial map below `key`, read in index order
// up to the first value that is not a port name.
std::set<std::string> serial_map_names(HKEY key);

// The serial map's names that the device classes did not list, each as a port
// that is not USB, after `listed`; only when the map holds more names than
// `listed` has ports.
void add_serial_map_ports(std::vector<SerialPortInfo>& listed, std::set<std::string> map_names);

}  // namespace zarnu::os
