// The serial ports that Windows knows: the present devices of the setup
// classes "Ports" and "Modem", then the names of the registry's serial map
// that those left out.
#include "os/serial_port_list.hpp"

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include "os/windows/registry_key.hpp"
#include "os/windows/serial_port_rules.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

constexpr std::string_view kListingFailed = "Unable to determine number of Ports GUIDs";
// The instance ID's buffer: 199 units and the terminating zero.
constexpr DWORD kInstanceIdUnits = 200;

class DeviceList {
 public:
  explicit DeviceList(const GUID& setup_class)
      : devices_(::SetupDiGetClassDevsW(&setup_class, nullptr, nullptr, DIGCF_PRESENT)) {}
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList() {
    if (*this) ::SetupDiDestroyDeviceInfoList(devices_);
  }
  explicit operator bool() const { return devices_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return devices_; }

 private:
  HDEVINFO devices_;
};

// The setup classes of that name; one is the usual case, so one is asked for
// first, and once more with room for all when Windows says there are more.
std::optional<std::vector<GUID>> class_guids(const wchar_t* class_name) {
  std::vector<GUID> guids(1);
  DWORD needed = 0;
  if (!::SetupDiClassGuidsFromNameW(class_name, guids.data(), static_cast<DWORD>(guids.size()), &needed)) {
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= guids.size()) return std::nullopt;
    guids.resize(needed);
    if (!::SetupDiClassGuidsFromNameW(class_name, guids.data(), needed, &needed)) return std::nullopt;
  }
  guids.resize(std::min<std::size_t>(needed, guids.size()));
  return guids;
}

// A device registry property that holds text; the first text of a list.
std::optional<std::string> text_property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD type = 0;
  DWORD size = 0;
  ::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE*>(text.data()),
                                           size, &size) ||
      (type != REG_SZ && type != REG_MULTI_SZ))
    return std::nullopt;
  return to_utf8(std::wstring_view(text.data()));
}

std::string port_name(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  HKEY opened = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (opened == INVALID_HANDLE_VALUE) return {};
  RegistryKey key(opened);
  auto value = read_registry_value(key.get(), L"PortName");
  if (!value) return {};
  return port_name_text(*value).value_or(std::string());
}

std::optional<std::string> instance_id(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  wchar_t id[kInstanceIdUnits] = {};
  if (::SetupDiGetDeviceInstanceIdW(devices, &device, id, kInstanceIdUnits, nullptr)) return to_utf8(id);
  return text_property(devices, device, SPDRP_HARDWAREID);
}

// A composite device's interface is USB when its parent's ID says so.
bool parent_is_usb(DEVINST device) {
  DEVINST parent = 0;
  if (::CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) return false;
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (::CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return false;
  return usb_id_kind(to_utf8(id)) != UsbIdKind::NotUsb;
}

bool is_usb(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  auto id = instance_id(devices, device);
  if (!id) return false;
  switch (usb_id_kind(*id)) {
    case UsbIdKind::NotUsb:
      return false;
    case UsbIdKind::Usb:
      return true;
    case UsbIdKind::InterfaceOfParent:
      return parent_is_usb(device.DevInst);
  }
  return false;
}

void list_class(const GUID& setup_class, std::vector<SerialPortInfo>& ports) {
  DeviceList devices(setup_class);
  if (!devices) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices.get(), index, &device); ++index) {
    // A disabled device, or one whose driver has a problem, is not there to open.
    ULONG status = 0;
    ULONG problem = 0;
    if (::CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) != CR_SUCCESS || problem != 0) continue;
    SerialPortInfo port;
    port.name = port_name(devices.get(), device);
    if (port.name.starts_with("LPT")) continue;  // a parallel port
    port.usb = is_usb(devices.get(), device);
    if (port.usb) port.product = text_property(devices.get(), device, SPDRP_FRIENDLYNAME);
    ports.push_back(std::move(port));
  }
}

}  // namespace

Result<std::vector<SerialPortInfo>> enumerate_serial_ports() {
  std::vector<GUID> setup_classes;
  for (const wchar_t* class_name : {L"Ports", L"Modem"}) {
    auto guids = class_guids(class_name);
    if (!guids) return std::unexpected(std::string(kListingFailed));
    setup_classes.insert(setup_classes.end(), guids->begin(), guids->end());
  }
  std::vector<SerialPortInfo> ports;
  for (const GUID& setup_class : setup_classes) list_class(setup_class, ports);

  std::set<std::string> map_names;
  if (auto map = open_registry_key(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ, false))
    map_names = serial_map_names(map->get());
  add_serial_map_ports(ports, std::move(map_names));
  return ports;
}

}  // namespace zarnu::os
