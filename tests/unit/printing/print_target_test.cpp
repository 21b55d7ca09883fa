#include "printing/print_target.hpp"

#include <gtest/gtest.h>


#include "os/printers.hpp"
#include "os/tcp_client.hpp"
#include "printing/printer_list.hpp"
#include "unit/printing/printer_entry_print.hpp"

namespace zarnu::printing {

namespace {

TEST(PrintTarget, OnlyTheLowerCasePrefixMarksANetworkPrinter) {
  const std::pair<std::string_view, PrintTarget> cases[] = {
      {"tcp://10.0.0.5", NetworkPrinter{"10.0.0.5:9100"}},
      {"tcp://10.0.0.5:9101", NetworkPrinter{"10.0.0.5:9101"}},
      {"tcp://printer.local", NetworkPrinter{"printer.local:9100"}},
      {"tcp://[::1]:9100", NetworkPrinter{"[::1]:9100"}},
      // A colon anywhere keeps the text as written, even when it is no port.
      {"tcp://[::1]", NetworkPrinter{"[::1]"}},
      {"tcp://host:9100/", NetworkPrinter{"host:9100/"}},
      {"tcp://", NetworkPrinter{":9100"}},
      {"TCP://10.0.0.5", SpoolerPrinter{"TCP://10.0.0.5"}},
      {"Tcp://10.0.0.5", SpoolerPrinter{"Tcp://10.0.0.5"}},
      {"tcp:/10.0.0.5", SpoolerPrinter{"tcp:/10.0.0.5"}},
      {" tcp://10.0.0.5", SpoolerPrinter{" tcp://10.0.0.5"}},
      {"چاپگر صندوق", SpoolerPrinter{"چاپگر صندوق"}},
      {"", SpoolerPrinter{""}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_print_target(text), expected) << text;
}

TEST(HostPort, ReadsSocketAddressesAndSplitsHostNamesAtTheLastColon) {
  using os::HostPort;
  // The third field is true only for a literal IP host: four-part dotted IPv4 or bracketed IPv6,
  // with the brackets stripped. Other hosts go to the resolver, split at the last colon, so
  // "a:b:9100" keeps "a:b" as the host.
  const std::pair<std::string_view, HostPort> cases[] = {
      {"127.0.0.1:9100", {"127.0.0.1", 9100, true}},
      {"[::1]:9101", {"::1", 9101, true}},
      {"[::ffff:10.0.0.1]:0", {"::ffff:10.0.0.1", 0, true}},
      {"localhost:65535", {"localhost", 65535, false}},
      {"printer.local:9100", {"printer.local", 9100, false}},
      // Not an IPv4 address as written, so it goes to the resolver.
      {"10.0.0:9100", {"10.0.0", 9100, false}},
      {"010.0.0.1:9100", {"010.0.0.1", 9100, false}},
      {"a:b:9100", {"a:b", 9100, false}},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = os::parse_host_port(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, expected) << text;
  }
  // Every failure reports the same "invalid port value", including a bracketed address with no
  // port, trailing text, an empty port, values above 65535, a sign and a space.
  for (std::string_view bad : {"[::1]", "host:9100/", "host:", "host:65536", "127.0.0.1:99999",
                               "host:+80", "host:-1", "host: 80", "::1:x"}) {
    auto parsed = os::parse_host_port(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error(), "invalid port value") << bad;
  }
}

TEST(PrinterList, MarksOnlyTheExactDefaultName) {
  // The default is matched by exact, case-sensitive name, so "counter" is not marked; an empty
  // default name marks nothing, and an empty list gives no entries.
  const os::SpoolerPrinters listed{{"Kitchen", "Counter", "Office-net", "counter", "رسید"}, "Counter"};
  const std::vector<PrinterEntry> expected{
      {"Kitchen", false}, {"Counter", true}, {"Office-net", false}, {"counter", false}, {"رسید", false}};
  EXPECT_EQ(printer_entries(listed), expected);
  EXPECT_TRUE(printer_entries({{}, "Counter"}).empty());
  EXPECT_EQ(printer_entries({{"Kitchen"}, ""}), (std::vector<PrinterEntry>{{"Kitchen", false}}));
}

TEST(PrinterList, EntryKeepsItsKeyOrderAndPersianNamesUnchanged) {
  EXPECT_EQ(to_json(PrinterEntry{"رسید", true}).dump(), "{\"name\":\"رسید\",\"isDefault\":true}");
}

}  // namespace
}  // namespace zarnu::printing
