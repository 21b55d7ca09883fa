// The serial listing against the machine it runs on.
#include "callerid/serial_port_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/commands/dispatch_command.hpp"
#include "support/command_fixture.hpp"
#include "support/socat_modem.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

namespace fs = std::filesystem;

// Keeps only the two fields both sides can report, so a listed port and a sysfs entry compare
// field by field; ordering by name alone gives both lists the same sort order before they are
// compared.
struct SysfsPort {
  std::string name;
  bool usb = false;
  friend bool operator<(const SysfsPort& a, const SysfsPort& b) { return a.name < b.name; }
  friend bool operator==(const SysfsPort&, const SysfsPort&) = default;
};

// What the kernel's tty class shows of real serial devices: a device with a
// driver bound to it, not a virtual terminal, and for the 8250 driver's fixed
// slots only those where a UART was found (type 0 is "unknown").
std::vector<SysfsPort> ports_in_sysfs() {
  std::vector<SysfsPort> ports;
  std::error_code error;
  // Each entry is a symlink into the device tree, and its target text decides everything below; a
  // failed read_symlink sets error and the entry is skipped.
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", error)) {
    const auto target = fs::read_symlink(entry.path(), error).string();
    if (error || target.find("/virtual/") != std::string::npos) continue;
    if (!fs::exists(entry.path() / "device/driver", error)) continue;
    // For 8250 entries the type file must hold a nonzero number: an unreadable or non-numeric file
    // fails the extraction, and both that and 0 drop the port.
    if (target.find("serial8250") != std::string::npos) {
      std::ifstream type(entry.path() / "type");
      int uart = 0;
      if (!(type >> uart) || uart == 0) continue;
    }
    // usb is true when "/usb" appears anywhere in the symlink target, that is, when the device
    // sits under a USB path in the device tree.
    ports.push_back({"/dev/" + entry.path().filename().string(), target.find("/usb") != std::string::npos});
  }
  std::sort(ports.begin(), ports.end());
  return ports;
}

TEST(SerialPortListing, AgreesWithTheKernelsDevicesThatHaveADriver) {
  auto listed = os::enumerate_serial_ports();
  ASSERT_TRUE(listed) << listed.error();
  std::vector<SysfsPort> seen;
  // Only name and usb are copied, so other fields of the listing cannot affect the comparison; the
  // sort makes the result independent of the order the listing returns.
  for (const auto& port : *listed) seen.push_back({port.name, port.usb});
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, ports_in_sysfs());
  for (const auto& port : *listed) {
    // Only non-USB ports are held to this: they must report no product.
    if (!port.usb) {
      EXPECT_EQ(port.product, std::nullopt) << port.name;
    }
  }
}

TEST(SerialPortListing, APseudoTerminalPairIsNoSerialPort) {
  if (!testing::SocatModem::available()) GTEST_SKIP() << "socat is missing";
  testing::TempFolder folder;
  testing::SocatModem modem(folder.path());
  ASSERT_TRUE(modem.start());
  // Both the fixture's link names and the /dev/pts paths they point to are collected, so neither
  // form of either end may appear in the listing.
  const std::string ends[] = {modem.app_side(), modem.modem_side(), fs::read_symlink(modem.app_side()).string(),
                              fs::read_symlink(modem.modem_side()).string()};
  auto listed = os::enumerate_serial_ports();
  ASSERT_TRUE(listed) << listed.error();
  for (const auto& port : *listed) {
    for (const auto& end : ends) EXPECT_NE(port.name, end);
    EXPECT_FALSE(port.name.starts_with("/dev/pts/")) << port.name;
  }
}

TEST(SerialPortListing, TheCommandAnswersTheListingWithLabels) {
  testing::CommandFixture fixture;
  auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
  ASSERT_TRUE(dispatch_command(fixture.call("list_serial_ports", Json::object(), outcome)));
  // Checking ready right after dispatch requires the reply to be set before dispatch_command
  // returns.
  ASSERT_TRUE(outcome->ready());
  auto reply = outcome->future.get();
  ASSERT_TRUE(reply.ok) << reply.json;
  // The expected text is built from a second enumeration, so it equals the reply only if the set
  // and order of ports stay the same between the two calls.
  auto listed = os::enumerate_serial_ports();
  ASSERT_TRUE(listed) << listed.error();
  Json expected = Json::array();
  for (const auto& port : *listed) {
    expected.push_back({{"name", port.name}, {"label", serial_port_label(port)}});
  }
  EXPECT_EQ(reply.json, expected.dump());
}

}  // namespace
}  // namespace zarnu
