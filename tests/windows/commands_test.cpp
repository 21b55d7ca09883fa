// The panel's commands that reach Windows services, through the same command
// table and dispatcher as on Linux: launch at login on Wine's registry, the
// serial listing, and the printers of the private spooler.
#include <windows.h>

#include <gtest/gtest.h>

#include "autostart/launch_at_login.hpp"
#include "os/os_error.hpp"
#include "os/windows/serial_port_rules.hpp"
#include "support/command_fixture.hpp"
#include "windows/startup_entry_fixture.hpp"
#include "windows/wine_spooler.hpp"
#include "windows/winsock_sink.hpp"

namespace zarnu {
namespace {

using testing::CommandFixture;
using testing::kApprovalOff;
using testing::kApprovalOn;
using testing::kStartupData;

// Compares the ok flag, then the reply text with the expected value's compact JSON, so strings,
// booleans and null must match their serialised form exactly.
void expect_reply(const CommandReply& got, bool ok, const Json& json) {
  EXPECT_EQ(got.ok, ok) << got.json;
  EXPECT_EQ(got.json, json.dump());
}

// Each test gets a scratch startup entry and a command fixture. launch_through registers
// launch-at-login on the entry's keys, opened through the given function, so a test chooses how
// the machine hive behaves.
class AutostartOnTheRegistry : public ::testing::Test {
 protected:
  void launch_through(os::RegistryOpener open) {
    register_launch_at_login(*fixture_.app, entry_.entries(std::move(open)));
  }

  testing::TestStartupEntry entry_;
  CommandFixture fixture_;
};

// With the machine hive refusing access, the entry goes to the current user's Run value and
// approval bytes.
TEST_F(AutostartOnTheRegistry, ANonElevatedProcessKeepsTheUsersEntry) {
  entry_.make_user_approval_key();
  launch_through(testing::machine_refuses(ERROR_ACCESS_DENIED));
  expect_reply(fixture_.dispatch_and_wait("get_autostart"), true, false);
  // Turning off an entry that does not exist still answers false.
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", false}}), true, false);

  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", true}}), true, true);
  EXPECT_EQ(entry_.run_text(HKEY_CURRENT_USER), kStartupData);
  EXPECT_FALSE(entry_.run_value(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(entry_.approval_bytes(HKEY_CURRENT_USER), kApprovalOn);

  // Switched off in Task Manager, then on again from the panel.
  entry_.store_user_approval(kApprovalOff);
  // An approval marked off alone makes get_autostart answer false.
  expect_reply(fixture_.dispatch_and_wait("get_autostart"), true, false);
  // Enabling again writes the approval back to on.
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", true}}), true, true);
  EXPECT_EQ(entry_.approval_bytes(HKEY_CURRENT_USER), kApprovalOn);

  entry_.store_user_approval(kApprovalOff);
  // Disabling removes the user's Run value but leaves the approval marked off.
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", false}}), true, false);
  EXPECT_FALSE(entry_.run_value(HKEY_CURRENT_USER));
  EXPECT_EQ(entry_.approval_bytes(HKEY_CURRENT_USER), kApprovalOff);
}

TEST_F(AutostartOnTheRegistry, AnElevatedProcessKeepsTheMachinesEntry) {
  // The real opener lets the machine hive be written, so the entry lands there and not in the
  // user's hive.
  launch_through(os::open_registry_key);
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", true}}), true, true);
  EXPECT_EQ(entry_.run_text(HKEY_LOCAL_MACHINE), kStartupData);
  EXPECT_FALSE(entry_.run_value(HKEY_CURRENT_USER));
  // The machine's hive has no approval key, so it got no approval value.
  EXPECT_FALSE(entry_.approval(HKEY_LOCAL_MACHINE));
  expect_reply(fixture_.dispatch_and_wait("get_autostart"), true, true);
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", false}}), true, false);
  EXPECT_FALSE(entry_.run_value(HKEY_LOCAL_MACHINE));
}

TEST_F(AutostartOnTheRegistry, AFailureOtherThanARefusalIsTheAnswerAndNothingElseIsWritten) {
  // A write-protect error is not handled like a refusal, so nothing goes to the user's hive and
  // the error becomes the reply.
  launch_through(testing::machine_refuses(ERROR_WRITE_PROTECT));
  const std::string protect = os::os_error_text(ERROR_WRITE_PROTECT);
  // The expected text keeps the system message up to its code suffix and appends the code the
  // reply reports.
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", true}}), false,
               protect.substr(0, protect.rfind(" (os error ")) + " (os error -2147024877)");
  // A string where a boolean is required fails while the arguments are decoded, before the
  // registry is touched.
  expect_reply(fixture_.dispatch_and_wait("set_autostart", {{"enabled", "yes"}}), false,
               "invalid args `enabled` for command `set_autostart`: invalid type: string \"yes\", expected a boolean");
  EXPECT_FALSE(entry_.run_value(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(entry_.run_value(HKEY_CURRENT_USER));
}

TEST(SerialCommands, ListSerialPortsAnswersThePortsOfTheSerialMapByName) {
  // Wine lists no setup-class devices, so the serial map is the listing.
  auto map = os::open_registry_key(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ, false);
  ASSERT_TRUE(map.has_value());
  Json expected = Json::array();
  for (const auto& name : os::serial_map_names(map->get())) expected.push_back({{"name", name}, {"label", name}});
  CommandFixture fixture;
  expect_reply(fixture.dispatch_and_wait("list_serial_ports"), true, expected);
}

// No updater is registered here, so both update commands fail with the same text.
TEST(UpdateCommands, AnswerThatTheBuildHasNoUpdater) {
  CommandFixture fixture;
  for (const char* name : {"check_update", "install_update"})
    expect_reply(fixture.dispatch_and_wait(name), false, "the updater is not registered");
}

// The bytes and their base64 form must stay in step: the tests send the text and compare the bytes
// the sink received.
const std::vector<std::uint8_t> kReceipt{0x1B, 0x40, 0x00, 0xFF, 'O', 'K', 0x0A};
constexpr const char* kReceiptBase64 = "G0AA/09LCg==";

TEST(PrintCommands, PrintRawAnswersNullOnceTheBytesReachedTheNetworkPrinter) {
  testing::WinsockSink sink;
  ASSERT_TRUE(sink.ok());
  CommandFixture fixture;
  expect_reply(fixture.dispatch_and_wait("print_raw", {{"printer", "tcp://127.0.0.1:" + std::to_string(sink.port())},
                                                       {"base64", kReceiptBase64}}),
               true, nullptr);
  EXPECT_EQ(sink.take().bytes, kReceipt);
}

TEST(PrintCommands, PrintRawAnswersTheFirstFailure) {
  CommandFixture fixture;
  // Each case fails at a different stage: argument decoding, base64 padding, an empty decoded
  // payload, and an address without a port. The first failure's text is the reply.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"printer", "Kitchen"}},
       "invalid args `base64` for command `print_raw`: command print_raw missing required key base64"},
      {Json{{"printer", "Kitchen"}, {"base64", "AA"}}, "Invalid padding"},
      {Json{{"printer", "Kitchen"}, {"base64", ""}}, "nothing to print"},
      {Json{{"printer", "tcp://[::1]"}, {"base64", "AA=="}}, "آدرس چاپگر درست نیست: invalid port value"},
  };
  for (const auto& [args, text] : cases) expect_reply(fixture.dispatch_and_wait("print_raw", args), false, text);
}

// Tests run over the queues the spooler fixture sets up, with a command fixture added on top.
class SpoolerCommands : public testing::WineSpooler {
 protected:
  CommandFixture fixture_;
};

TEST_F(SpoolerCommands, ListPrintersAnswersTheQueuesWithTheDefaultMarked) {
  // The queues come back in this order, with only Kitchen flagged as default.
  expect_reply(fixture_.dispatch_and_wait("list_printers"), true,
               Json::parse(R"([{"name":"Counter","isDefault":false},{"name":"Kitchen","isDefault":true},)"
                           R"({"name":"رسید","isDefault":false}])"));
}

TEST_F(SpoolerCommands, PrintRawSendsTheBytesThroughTheSpooler) {
  testing::WinsockSink sink;
  ASSERT_TRUE(sink.ok());
  // Kitchen is pointed at the local sink so the spooled bytes can be read back unchanged.
  ASSERT_TRUE(point_queue_at("Kitchen", sink.port()));
  expect_reply(fixture_.dispatch_and_wait("print_raw", {{"printer", "Kitchen"}, {"base64", kReceiptBase64}}), true,
               nullptr);
  EXPECT_EQ(sink.take().bytes, kReceipt);
  // An unknown queue name fails with the text for a printer that could not be opened.
  expect_reply(fixture_.dispatch_and_wait("print_raw", {{"printer", "Nope"}, {"base64", "AA=="}}), false,
               "چاپگر «Nope» باز نشد");
}

}  // namespace
}  // namespace zarnu
