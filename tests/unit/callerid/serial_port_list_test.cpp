/*
 * Tests list_serial_ports, which turns a port listing into entries of a name and a display label,
 * and to_json for those entries. Each test passes the listing query as a lambda, so the listing is
 * fixed in the test. A failed query becomes one fixed text for the panel rather than the query's
 * own message.
 */
#include "callerid/serial_port_list.hpp"

#include <gtest/gtest.h>

namespace zarnu {
namespace {

using os::SerialPortInfo;

TEST(SerialPortList, LabelsFollowTheKindAndTheOrderIsTheListings) {
  const std::vector<SerialPortInfo> listing = {
      {"/dev/ttyUSB0", true, "FT232R USB UART"},
      {"/dev/ttyS0", false, std::nullopt},
      {"/dev/ttyACM0", true, std::nullopt},
      {"", false, std::nullopt},
      {"", true, "Modem"},
      {"", true, std::nullopt},
      // A product text is for USB adapters only.
      {"/dev/ttyS1", false, "ignored"},
  };
  // Entries come back in the listing's order, including those with empty names.
  auto entries = list_serial_ports([&] { return Result<std::vector<SerialPortInfo>>(listing); });
  ASSERT_TRUE(entries);
  // A non-USB port gets its name alone; a USB port gets "name · product", or "name · USB" without
  // a product. An empty name still gets the separator.
  EXPECT_EQ(*entries, (std::vector<SerialPortEntry>{
                          {"/dev/ttyUSB0", "/dev/ttyUSB0 · FT232R USB UART"},
                          {"/dev/ttyS0", "/dev/ttyS0"},
                          {"/dev/ttyACM0", "/dev/ttyACM0 · USB"},
                          {"", ""},
                          {"", " · Modem"},
                          {"", " · USB"},
                          {"/dev/ttyS1", "/dev/ttyS1"},
                      }));
  EXPECT_EQ(to_json(std::vector(entries->begin() + 2, entries->begin() + 3)).dump(),
            R"([{"name":"/dev/ttyACM0","label":"/dev/ttyACM0 · USB"}])");
}

TEST(SerialPortList, NoPortsIsAnEmptyArrayAndAFailureIsThePanelsText) {
  auto none = list_serial_ports([] { return Result<std::vector<SerialPortInfo>>(); });
  ASSERT_TRUE(none);
  EXPECT_EQ(to_json(*none).dump(), "[]");
  auto failed = list_serial_ports(
      [] { return Result<std::vector<SerialPortInfo>>(std::unexpected(std::string("cannot open /sys/class/tty"))); });
  // The query's message is replaced by the fixed text, not passed on.
  EXPECT_EQ(failed, std::unexpected(std::string("Unable to determine number of Ports GUIDs")));
}

}  // namespace
}  // namespace zarnu
