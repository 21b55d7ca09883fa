/*
 * Tests the Windows serial-port rules. These decide which registry values are port names and which
 * device instance ids mean USB or a USB interface whose parent is asked. They also decide when the
 * serial map's names are added after the ports listed by class. A fixture writes its own serial
 * map under the current user's hive, and the last test compares Wine's real listing with the
 * machine's serial map.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "os/serial_port_list.hpp"
#include "os/windows/serial_port_rules.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {
namespace {

// Stores each UTF-16 unit as two little-endian bytes, so u'A' becomes 0x41, 0x00. No terminating
// zero is added.
RegistryValue text_value(std::u16string_view text, DWORD type = REG_SZ) {
  RegistryValue value{type, {}};
  for (char16_t unit : text) {
    value.bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return value;
}

TEST(SerialPortRules, APortNameIsAShortEvenTextValueWithoutItsTrailingZeros) {
  // 260 units is the longest name accepted; 261 units gives nullopt.
  const std::u16string longest(260, u'A');
  const struct {
    RegistryValue value;
    std::optional<std::string> name;
  } cases[] = {
      {text_value(u"COM3"), "COM3"},
      {text_value(std::u16string(u"COM3\0", 5)), "COM3"},
      {text_value(std::u16string(u"COM3\0\0\0", 7)), "COM3"},
      {text_value(std::u16string(u"CO\0M3\0", 6)), std::string("CO\0M3", 5)},
      {text_value(u""), ""},
      {text_value(u"\u0633\u0631\u06CC\u0627\u0644"), "سریال"},
      {text_value(u"\xD800" u"A"), "\uFFFDA"},
      {text_value(longest), std::string(260, 'A')},
      {text_value(longest + u"A"), std::nullopt},
      {text_value(u"COM3", REG_EXPAND_SZ), std::nullopt},
      {text_value(u"COM3", REG_BINARY), std::nullopt},
      {RegistryValue{REG_SZ, {'C', 0, 'O', 0, 'M'}}, std::nullopt},
  };
  // Trailing NULs are dropped but an inner NUL is kept, and an unpaired surrogate becomes U+FFFD.
  // Only REG_SZ with an even byte count passes, so five bytes fail.
  for (const auto& c : cases) EXPECT_EQ(port_name_text(c.value), c.name) << c.value.bytes.size();
}

TEST(SerialPortRules, AnInstanceIdWithVendorAndProductIsUsbAndAnInterfaceAsksItsParent) {
  // A USB id needs "VID_" and four hex digits of either case, then "&" or "+", then "PID_" and
  // four hex digits. The prefixes must be upper case and may come after anything, as "VID_zz"
  // shows. A following "MI_" with exactly two hex digits marks an interface.
  const std::pair<std::string_view, UsbIdKind> cases[] = {
      {"USB\\VID_0403&PID_6001\\A600ABCD", UsbIdKind::Usb},
      {"FTDIBUS\\VID_0403+PID_6001+A600ABCDA\\0000", UsbIdKind::Usb},
      {"USB\\VID_10c4&PID_ea60\\0001", UsbIdKind::Usb},
      {"USB\\VID_2341&PID_0043&MI_00\\6&2B1C3E&0&0000", UsbIdKind::InterfaceOfParent},
      {"USB\\VID_2341&PID_0043+MI_0A", UsbIdKind::InterfaceOfParent},
      {"USB\\VID_2341&PID_0043&MI_0G", UsbIdKind::Usb},
      {"USB\\VID_2341&PID_0043&MI_0", UsbIdKind::Usb},
      {"X\\VID_zz\\VID_0403&PID_6001", UsbIdKind::Usb},
      {"ACPI\\PNP0501\\1", UsbIdKind::NotUsb},
      {"USB\\VID_04G3&PID_6001", UsbIdKind::NotUsb},
      {"USB\\VID_0403-PID_6001", UsbIdKind::NotUsb},
      {"USB\\VID_0403&PID_600", UsbIdKind::NotUsb},
      {"USB\\vid_0403&pid_6001", UsbIdKind::NotUsb},
      {"", UsbIdKind::NotUsb},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(usb_id_kind(id), kind) << id;
}

TEST(SerialPortRules, TheMapsNamesComeAfterTheListedOnesOnlyWhenTheMapHasMore) {
  const SerialPortInfo com1_usb{"COM1", true, "USB Serial Port (COM1)"};
  const SerialPortInfo com1{"COM1", false, std::nullopt};
  const SerialPortInfo com2{"COM2", false, std::nullopt};
  const SerialPortInfo com5{"COM5", false, std::nullopt};
  const struct {
    std::vector<SerialPortInfo> listed;
    std::set<std::string> map;
    std::vector<SerialPortInfo> result;
  } cases[] = {
      {{}, {}, {}},
      {{}, {"COM2", "COM1"}, {com1, com2}},
      {{com1_usb}, {"COM1"}, {com1_usb}},
      {{com1_usb}, {"COM1", "COM5"}, {com1_usb, com5}},
      // A disabled port that the map still names stays out while the map has
      // no more names than the classes have ports.
      {{com1, com2}, {"COM1", "COM5"}, {com1, com2}},
      {{com2}, {"COM1", "COM5"}, {com2, com1, com5}},
  };
  // Map names not yet listed are appended in the set's sorted order, with usb false and no
  // description. This happens only when the map has more names than there are listed ports: two
  // listed against two names adds nothing, while one listed against two adds COM1 and COM5 after
  // COM2.
  for (const auto& c : cases) {
    auto ports = c.listed;
    add_serial_map_ports(ports, c.map);
    EXPECT_EQ(ports, c.result) << c.listed.size() << " listed, " << c.map.size() << " in the map";
  }
}

// A serial map of the test's own, below the current user's hive.
class SerialMap : public ::testing::Test {
 protected:
  // Deleting the key before and after keeps values of earlier runs out of the cases.
  SerialMap() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kPath); }
  ~SerialMap() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kPath); }

  std::set<std::string> names_of(const std::vector<std::pair<const wchar_t*, RegistryValue>>& values) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kPath);
    auto key = open_registry_key(HKEY_CURRENT_USER, kPath, KEY_READ | KEY_WRITE, true);
    // A sentinel set that no expected result holds, so a key that could not be made shows up as a
    // mismatch.
    if (!key) return {"cannot make the key"};
    for (const auto& [name, value] : values)
      ::RegSetValueExW(key->get(), name, 0, value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
    return serial_map_names(key->get());
  }

  static constexpr wchar_t kPath[] = L"Software\\Zarnu Tiv Test SERIALCOMM";
};

TEST_F(SerialMap, HoldsTheDistinctNamesUpToTheFirstValueThatIsNoPortName) {
  const RegistryValue dword{REG_DWORD, {1, 0, 0, 0}};
  const RegistryValue odd{REG_SZ, {'C', 0, 'O'}};
  const RegistryValue too_long = text_value(std::u16string(261, u'A'));
  // Wine hands the values out in the order of their names.
  using Values = std::vector<std::pair<const wchar_t*, RegistryValue>>;
  const std::pair<Values, std::set<std::string>> cases[] = {
      {{}, {}},
      {{{L"\\Device\\a", text_value(u"COM3")},
        {L"\\Device\\b", text_value(u"COM3")},
        {L"\\Device\\c", text_value(std::u16string(u"COM4\0", 5))}},
       {"COM3", "COM4"}},
      {{{L"\\Device\\a", text_value(u"COM3")}, {L"\\Device\\b", dword}, {L"\\Device\\c", text_value(u"COM4")}}, {"COM3"}},
      {{{L"\\Device\\a", text_value(u"COM3")}, {L"\\Device\\b", odd}, {L"\\Device\\c", text_value(u"COM4")}}, {"COM3"}},
      {{{L"\\Device\\a", text_value(u"COM3")}, {L"\\Device\\b", too_long}, {L"\\Device\\c", text_value(u"COM4")}},
       {"COM3"}},
      {{{L"\\Device\\a", text_value(std::u16string(260, u'A'))}}, {std::string(260, 'A')}},
  };
  // Reading stops at the first value that is no port name, so COM4 after a DWORD, an odd byte
  // count or 261 units is lost. Duplicate names collapse into one.
  for (const auto& [values, names] : cases) EXPECT_EQ(names_of(values), names) << values.size();
}

// Wine knows the class "Ports" but has no device in it, and has no class
// "Modem"; its serial map names the COM ports of its dosdevices, and those
// are the listing.
TEST(WindowsSerialPortList, ListsTheNamesOfTheSerialMap) {
  auto ports = enumerate_serial_ports();
  ASSERT_TRUE(ports.has_value()) << ports.error();
  std::set<std::string> names;
  for (const auto& port : *ports) {
    // Each listed name is COM followed by digits, is not USB and appears only once.
    EXPECT_TRUE(std::regex_match(port.name, std::regex("COM[0-9]+"))) << port.name;
    EXPECT_FALSE(port.usb) << port.name;
    EXPECT_TRUE(names.insert(port.name).second) << port.name << " twice";
  }
  auto map = open_registry_key(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ, false);
  ASSERT_TRUE(map.has_value());
  // The listing must hold exactly the serial map's names.
  EXPECT_EQ(names, serial_map_names(map->get()));
}

}  // namespace
}  // namespace zarnu::os
