/*
 * Turns what Windows keeps about serial ports into UTF-8 text and verdicts. port_name_text decodes
 * a REG_SZ value's UTF-16 bytes, and serial_map_names applies it to each value of the serial map,
 * stopping at the first value it rejects. usb_id_kind scans a device instance ID for a hexadecimal
 * vendor and product group. add_serial_map_ports then appends the map names that the listed ports
 * lack.
 */
#include "os/windows/serial_port_rules.hpp"

#include <algorithm>
#include <cctype>

#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

constexpr std::size_t kLongestPortNameBytes = 520;

bool hex_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Whether `text` begins with `prefix` ("&" or "+" before `word`) and then
// `digits` hexadecimal characters.
bool joined_hex_group(std::string_view text, std::string_view word, std::size_t digits) {
  // The length is checked first so that the substr calls below see full-length groups; a shorter
  // tail would otherwise pass hex_digits with fewer digits.
  if (text.size() < 1 + word.size() + digits) return false;
  if (text[0] != '&' && text[0] != '+') return false;
  if (text.substr(1, word.size()) != word) return false;
  return hex_digits(text.substr(1 + word.size(), digits));
}

}  // namespace

std::optional<std::string> port_name_text(const RegistryValue& value) {
  if (value.type != REG_SZ || value.bytes.size() > kLongestPortNameBytes || value.bytes.size() % 2 != 0)
    return std::nullopt;
  std::wstring text(value.bytes.size() / 2, L'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(value.bytes[2 * i] | (value.bytes[2 * i + 1] << 8));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return to_utf8(text);
}

UsbIdKind usb_id_kind(std::string_view id) {
  // Each "VID_" in turn is tried, so an early match that fails the group checks does not hide a
  // later one that passes.
  for (std::size_t at = id.find("VID_"); at != std::string_view::npos; at = id.find("VID_", at + 1)) {
    std::string_view rest = id.substr(at + 4);
    if (rest.size() < 4 || !hex_digits(rest.substr(0, 4))) continue;
    rest.remove_prefix(4);
    if (!joined_hex_group(rest, "PID_", 4)) continue;
    // Nine characters: the "&" or "+", "PID_" and its four digits.
    rest.remove_prefix(9);
    return joined_hex_group(rest, "MI_", 2) ? UsbIdKind::InterfaceOfParent : UsbIdKind::Usb;
  }
  return UsbIdKind::NotUsb;
}

std::set<std::string> serial_map_names(HKEY key) {
  std::set<std::string> names;
  std::vector<wchar_t> name(16384);
  for (DWORD index = 0;; ++index) {
    DWORD name_units = static_cast<DWORD>(name.size());
    // A value longer than a port name cannot be read into this and ends the map.
    RegistryValue value;
    value.bytes.resize(kLongestPortNameBytes);
    DWORD size = static_cast<DWORD>(value.bytes.size());
    if (::RegEnumValueW(key, index, name.data(), &name_units, nullptr, &value.type, value.bytes.data(), &size) !=
        ERROR_SUCCESS)
      break;
    value.bytes.resize(size);
    auto port = port_name_text(value);
    if (!port) break;
    names.insert(std::move(*port));
  }
  return names;
}

void add_serial_map_ports(std::vector<SerialPortInfo>& listed, std::set<std::string> map_names) {
  if (map_names.size() <= listed.size()) return;
  for (const auto& port : listed) map_names.erase(port.name);
  // With COM1 and COM2 listed and a map of {COM1, COM3, COM4}, COM3 and COM4 are appended.
  for (auto& name : map_names) listed.push_back({name, false, std::nullopt});
}

}  // namespace zarnu::os
