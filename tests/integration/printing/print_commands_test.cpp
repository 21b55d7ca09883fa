/*
 * Sends print_raw and list_printers through the command dispatcher and compares each reply's ok
 * flag and exact JSON text. The print_raw cases cover a network printer, the order in which
 * arguments are checked, and decode and address errors. SpoolerCommands runs against a private
 * cupsd, is skipped when one cannot be started, and points the CUPS client at that daemon's socket
 * for the duration of each test.
 */
#include <cups/cups.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/private_cupsd.hpp"
#include "support/tcp_sink.hpp"
#include "app/commands/dispatch_command.hpp"
#include "support/command_fixture.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using testing::CommandFixture;

// A failed command answers ok=false, with the message encoded as a JSON string.
CommandReply error_reply(std::string_view text) { return {false, Json(text).dump()}; }

void expect_reply(const CommandReply& got, const CommandReply& expected) {
  EXPECT_EQ(got.ok, expected.ok) << got.json;
  EXPECT_EQ(got.json, expected.json);
}

TEST(PrintCommands, PrintRawAnswersNullOnceTheBytesReachedTheNetworkPrinter) {
  CommandFixture fixture;
  testing::LogCapture log;
  testing::TcpSink sink;
  ASSERT_TRUE(sink.ok());
  const std::string printer = "tcp://localhost:" + std::to_string(sink.port());
  // The extra key "x" is ignored, and success is the JSON null.
  expect_reply(fixture.dispatch_and_wait("print_raw", {{"printer", printer}, {"base64", "G0AA/09LCg=="}, {"x", 1}}),
               {true, "null"});
  EXPECT_EQ(sink.take().bytes, (std::vector<std::uint8_t>{0x1B, 0x40, 0x00, 0xFF, 'O', 'K', 0x0A}));
  EXPECT_EQ(log.count(kLogLib, "INFO", "print 7 bytes to " + printer), 1u);
}

TEST(PrintCommands, PrintRawReadsPrinterThenBase64AndAnswersTheFirstFailure) {
  CommandFixture fixture;
  const std::string missing_printer =
      "invalid args `printer` for command `print_raw`: command print_raw missing required key printer";
  const std::string missing_base64 =
      "invalid args `base64` for command `print_raw`: command print_raw missing required key base64";
  // `printer` is checked before `base64`. So an empty object, or one holding only base64, reports
  // the missing printer, and an array is treated as having no keys at all. Base64 with an empty
  // payload decodes to no bytes and hits the empty-job refusal.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), missing_printer},
      {Json{{"base64", 5}}, missing_printer},
      {Json{{"printer", "Counter"}}, missing_base64},
      {Json{{"printer", 7}}, "invalid args `printer` for command `print_raw`: invalid type: integer `7`, expected a string"},
      {Json{{"printer", "Counter"}, {"base64", nullptr}},
       "invalid args `base64` for command `print_raw`: invalid type: null, expected a string"},
      {Json::array({"Counter", "AA=="}), missing_printer},
      {Json{{"printer", "Counter"}, {"base64", "AA"}}, "Invalid padding"},
      {Json{{"printer", "Counter"}, {"base64", ""}}, "nothing to print"},
      {Json{{"printer", "tcp://[::1]"}, {"base64", "AA=="}}, "آدرس چاپگر درست نیست: invalid port value"},
  };
  for (const auto& [args, text] : cases) expect_reply(fixture.dispatch_and_wait("print_raw", args), error_reply(text));
}

class SpoolerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cupsd_.why_not().empty()) GTEST_SKIP() << cupsd_.why_not();
    // Routes every later CUPS client call to the private daemon's socket. TearDown passes nullptr
    // to restore the default server.
    cupsSetServer(cupsd_.socket_path().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  testing::PrivateCupsd cupsd_;
  CommandFixture fixture_;
};

TEST_F(SpoolerCommands, ListPrintersAnswersTheQueuesWithTheDefaultMarked) {
  // With no queues yet the list is empty. Both null and an empty object are accepted as arguments.
  expect_reply(fixture_.dispatch_and_wait("list_printers", nullptr), {true, "[]"});
  ASSERT_TRUE(cupsd_.add_raw_queue("Counter", 9));
  ASSERT_TRUE(cupsd_.run({"lpadmin", "-d", "Counter"}));
  expect_reply(fixture_.dispatch_and_wait("list_printers", Json::object()),
               {true, R"([{"name":"Counter","isDefault":true}])"});
}

TEST_F(SpoolerCommands, PrintRawSendsTheBytesThroughTheSpooler) {
  testing::TcpSink sink;
  ASSERT_TRUE(sink.ok());
  ASSERT_TRUE(cupsd_.add_raw_queue("Counter", sink.port()));
  expect_reply(fixture_.dispatch_and_wait("print_raw", {{"printer", "Counter"}, {"base64", "G0AA/09LCg=="}}),
               {true, "null"});
  EXPECT_EQ(sink.take().bytes, (std::vector<std::uint8_t>{0x1B, 0x40, 0x00, 0xFF, 'O', 'K', 0x0A}));

  // A queue name the spooler does not know fails with the open error naming that printer.
  expect_reply(fixture_.dispatch_and_wait("print_raw", {{"printer", "Nope"}, {"base64", "AA=="}}),
               error_reply("چاپگر «Nope» باز نشد"));
}

}  // namespace
}  // namespace zarnu
