#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/print_job.hpp"
#include "printing/printer_list.hpp"
#include "unit/printing/printer_entry_print.hpp"
#include "windows/wine_spooler.hpp"
#include "windows/winsock_sink.hpp"

namespace zarnu::printing {
namespace {

using zarnu::testing::WineSpooler;
using zarnu::testing::WinsockSink;

TEST_F(WineSpooler, ListsTheQueuesInSpoolerOrderWithTheDefaultMarked) {
  auto listed = list_printers();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // Wine's spooler lists its printers by name.
  const std::vector<PrinterEntry> expected{{"Counter", false}, {"Kitchen", true}, {"رسید", false}};
  EXPECT_EQ(*listed, expected);
}

TEST_F(WineSpooler, SendsTheBytesUnchangedAsOneRawJob) {
  WinsockSink sink;
  ASSERT_TRUE(sink.ok());
  ASSERT_TRUE(point_queue_at("Counter", sink.port()));
  // Control codes, NUL and 0xFF pass untouched, in more than one write's worth.
  std::vector<std::uint8_t> bytes{0x1B, 0x40, 0x00, 0xFF, 0x0A, 0x00, 0x1D, 0x56, 0x41, 0xFF};
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13));

  auto result = run_raw_print_job("Counter", bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  auto received = sink.take();
  EXPECT_TRUE(received.closed);
  EXPECT_EQ(received.bytes, bytes);
}

TEST_F(WineSpooler, NamesAPrinterThatCannotBeOpened) {
  const std::vector<std::uint8_t> bytes{'x'};
  // Only the lower-case prefix is a network address; this one is a queue name.
  // An empty name never opens the print server or the default printer.
  for (std::string name : {"Nope", "TCP://127.0.0.1:9100", "چاپگر", ""}) {
    auto result = run_raw_print_job(name, bytes);
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error(), "چاپگر «" + name + "» باز نشد");
  }
}

}  // namespace
}  // namespace zarnu::printing
