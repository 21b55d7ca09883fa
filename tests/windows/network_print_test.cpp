/*
 * Checks raw printing to a network address. A local Winsock sink receives the job over IPv4 and
 * over IPv6 and must get exactly the bytes sent and then a closed connection. A port that was just
 * closed must fail with a connect error, and malformed addresses must fail with the invalid-port
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/print_job.hpp"
#include "windows/winsock_sink.hpp"

namespace zarnu::printing {
namespace {

using zarnu::testing::WinsockSink;

std::vector<std::uint8_t> receipt() {
  std::vector<std::uint8_t> bytes{0x1B, 0x40, 0x00, 0xFF, 'O', 'K', 0x0A, 0x00, 0x1D, 0x56, 0x41, 0xFF};
  // Each value wraps to eight bits: i = 40 gives 280, stored as 24. With the 12 leading bytes, the
  // job is 300012 bytes long.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

TEST(WindowsNetworkPrint, DeliversExactlyTheBytesToEachAddressForm) {
  struct Case {
    std::string prefix;
    int family;
  };
  const Case cases[] = {{"tcp://127.0.0.1:", AF_INET}, {"tcp://[::1]:", AF_INET6}};
  const auto bytes = receipt();
  for (const auto& c : cases) {
    WinsockSink sink(c.family);
    ASSERT_TRUE(sink.ok()) << c.prefix;
    const std::string target = c.prefix + std::to_string(sink.port());
    auto result = run_raw_print_job(target, bytes);
    ASSERT_TRUE(result.has_value()) << target << ": " << result.error();
    auto received = sink.take();
    EXPECT_TRUE(received.closed) << target;
    EXPECT_EQ(received.bytes, bytes) << target;
  }
}

TEST(WindowsNetworkPrint, ARefusedConnectionNamesTheCause) {
  std::uint16_t closed_port = 0;
  {
    // The scope ends before the job runs, so the sink is destroyed and nothing listens on its port
    // any more.
    WinsockSink sink;  // a port that was free a moment ago and is closed now
    ASSERT_TRUE(sink.ok());
    closed_port = sink.port();
  }
  const std::vector<std::uint8_t> bytes{'x'};
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(closed_port), bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("به چاپگر وصل نشد: ")) << result.error();
  // 10061 is Winsock's connection-refused code, carried in the error text.
  EXPECT_NE(result.error().find("(os error 10061)"), std::string::npos) << result.error();
}

TEST(WindowsNetworkPrint, AddressesThatAreNoAddress) {
  const std::vector<std::uint8_t> bytes{'x'};
  // A missing port, a trailing slash and a non-numeric port all end in the same error text.
  for (const char* target : {"tcp://[::1]", "tcp://127.0.0.1:9100/", "tcp://printer:port"}) {
    auto result = run_raw_print_job(target, bytes);
    ASSERT_FALSE(result.has_value()) << target;
    EXPECT_EQ(result.error(), "آدرس چاپگر درست نیست: invalid port value") << target;
  }
}

}  // namespace
}  // namespace zarnu::printing
