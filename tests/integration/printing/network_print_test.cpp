/*
 * Drives run_raw_print_job against local TCP sinks and listeners. The tests check byte-exact
 * delivery to IPv4, IPv6 and host-name targets, the default port, and rejection of bad ports. They
 * also check the exact error text for resets, refused, unaccepted and stalled connections, and
 * empty jobs. SinkBehaviour shapes how the sink acts (greeting, chunk size, pauses, reset point,
 * holding open), and TcpTimeouts shortens the job's waits so failures surface quickly.
 */
#include <netdb.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tcp_sink.hpp"
#include "printing/print_job.hpp"

namespace zarnu::printing {
namespace {

using zarnu::testing::LoopbackListener;
using zarnu::testing::TcpSink;

// Control codes, NUL and 0xFF must pass untouched.
std::vector<std::uint8_t> receipt() {
  std::vector<std::uint8_t> bytes{0x1B, 0x40, 0x00, 0xFF, 'O', 'K', 0x0A, 0x00, 0x1D, 0x56, 0x41, 0xFF};
  // The byte is i*7 truncated, so for example i=37 gives 259, stored as 3. Over 70000 entries
  // every byte value appears, and the job is larger than 65535 bytes.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

int first_family_of(const char* host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Falls back to AF_INET when resolution fails. No family is given in the hints, so the first
  // result decides whether the localhost sink listens on IPv4 or IPv6.
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return AF_INET;
  const int family = list->ai_family;
  freeaddrinfo(list);
  return family;
}

TEST(NetworkPrint, DeliversExactlyTheBytesToEachAddressForm) {
  struct Case {
    std::string prefix;
    int family;
  };
  const Case cases[] = {
      {"tcp://127.0.0.1:", AF_INET},
      {"tcp://localhost:", first_family_of("localhost")},
      {"tcp://[::1]:", AF_INET6},
  };
  const auto bytes = receipt();
  for (const auto& c : cases) {
    // The sink is bound to the family the address form resolves to, so a successful delivery
    // proves that form was actually used.
    TcpSink sink(c.family);
    ASSERT_TRUE(sink.ok()) << c.prefix;
    const std::string target = c.prefix + std::to_string(sink.port());
    auto result = run_raw_print_job(target, bytes);
    ASSERT_TRUE(result.has_value()) << target << ": " << result.error();
    auto received = sink.take();
    // `closed` shows the job shut down its side after the last byte, instead of leaving the sink
    // waiting.
    EXPECT_TRUE(received.closed) << target;
    EXPECT_EQ(received.bytes, bytes) << target;
  }
}

std::vector<std::uint8_t> four_mib() {
  // 4 << 20 is 4194304 bytes. Adding i/4096 shifts the pattern in each 4 KiB block, so a block
  // delivered out of place no longer matches.
  std::vector<std::uint8_t> bytes(4 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
  return bytes;
}

TEST(NetworkPrint, APrinterThatSpeaksFirstAndReadsSlowlyGetsEveryByte) {
  // A status byte on connect, left unread, used to turn the close into a reset
  // that threw away whatever the kernel had not delivered yet.
  TcpSink sink(testing::SinkBehaviour{.greeting = "\x12", .chunk = 16 << 10, .pause = std::chrono::milliseconds(1)});
  ASSERT_TRUE(sink.ok());
  const auto bytes = four_mib();
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(sink.port()), bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  auto received = sink.take();
  EXPECT_TRUE(received.closed);
  EXPECT_EQ(received.bytes.size(), bytes.size());
  // A plain == is used here so a failure does not print two 4 MiB vectors.
  EXPECT_TRUE(received.bytes == bytes);
}

TEST(NetworkPrint, APrinterThatResetsTheConnectionFailsTheJob) {
  // The sink resets after 1 MiB. Depending on whether the job notices while writing or afterwards,
  // the error is the reset or the broken pipe.
  TcpSink sink(testing::SinkBehaviour{.greeting = "\x12", .reset_after = 1 << 20});
  ASSERT_TRUE(sink.ok());
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(sink.port()), four_mib());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error() == "Connection reset by peer (os error 104)" ||
              result.error() == "Broken pipe (os error 32)")
      << result.error();
  EXPECT_LT(sink.take().bytes.size(), four_mib().size());
}

TEST(NetworkPrint, APrinterThatKeepsItsSideOpenIsWaitedForOnlySoLong) {
  TcpSink sink(testing::SinkBehaviour{.greeting = "\x12", .hold_open = std::chrono::seconds(1)});
  ASSERT_TRUE(sink.ok());
  const auto bytes = receipt();
  // The 50 ms close wait is far shorter than the sink's one-second hold, so the job must return
  // without waiting for the printer to close.
  const os::TcpTimeouts timeouts{.close = std::chrono::milliseconds(50)};
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(sink.port()), bytes, timeouts);
  ASSERT_TRUE(result.has_value()) << result.error();
  // Answered while the printer still held the connection, with every byte acknowledged.
  EXPECT_FALSE(sink.done());
  EXPECT_EQ(sink.take().bytes, bytes);
}

TEST(NetworkPrint, UsesPort9100WhenNoneIsGiven) {
  TcpSink sink(AF_INET, 9100);
  // Skipped rather than failed when something else already holds the port.
  if (!sink.ok()) GTEST_SKIP() << "port 9100 on 127.0.0.1 is taken";
  const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x0A};
  auto result = run_raw_print_job("tcp://127.0.0.1", bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(sink.take().bytes, bytes);
}

TEST(NetworkPrint, RejectsAddressesWithoutAUsablePort) {
  const std::vector<std::uint8_t> bytes{'x'};
  // Each target fails port parsing: a bracketed IPv6 address with no port, a trailing path, 65536
  // beyond the 16-bit range, and an empty port.
  for (std::string target : {"tcp://[::1]", "tcp://127.0.0.1:9100/", "tcp://localhost:9100/",
                             "tcp://127.0.0.1:65536", "tcp://localhost:"}) {
    auto result = run_raw_print_job(target, bytes);
    ASSERT_FALSE(result.has_value()) << target;
    EXPECT_EQ(result.error(), "آدرس چاپگر درست نیست: invalid port value") << target;
  }
}

TEST(NetworkPrint, ReportsARefusedConnectionWithTheSystemText) {
  std::uint16_t closed_port = 0;
  {
    LoopbackListener listener;
    ASSERT_TRUE(listener.ok());
    // The listener is closed when this block ends, leaving a loopback port that refuses
    // connections.
    closed_port = listener.port();
  }
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(closed_port), receipt());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "به چاپگر وصل نشد: Connection refused (os error 111)");
}

TEST(NetworkPrint, GivesUpWhenTheConnectionIsNotAcceptedInTime) {
  // A listener that never accepts: once its queue is full, further connects hang.
  LoopbackListener listener(AF_INET, 0);
  ASSERT_TRUE(listener.ok());
  // Fills the backlog of the zero-backlog listener, so the job's connect can neither complete nor
  // be refused. The fillers are released only after the job returns.
  testing::BacklogFiller fillers(listener.port());

  const os::TcpTimeouts timeouts{.connect = std::chrono::milliseconds(300)};
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(listener.port()), receipt(), timeouts);
  fillers.release();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "به چاپگر وصل نشد: connection timed out");
}

TEST(NetworkPrint, StopsWhenThePrinterStopsReading) {
  // Accepted by the kernel but never read: the send time-out ends the job.
  LoopbackListener listener;
  ASSERT_TRUE(listener.ok());
  // 64 MiB is far more than the loopback socket buffers hold, so with nothing reading, the send
  // eventually blocks until the 200 ms time-out ends it.
  const std::vector<std::uint8_t> bytes(64 << 20, 0x55);
  const os::TcpTimeouts timeouts{.connect = std::chrono::seconds(5), .send = std::chrono::milliseconds(200)};
  auto result = run_raw_print_job("tcp://127.0.0.1:" + std::to_string(listener.port()), bytes, timeouts);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Resource temporarily unavailable (os error 11)");
}

TEST(NetworkPrint, RefusesAnEmptyJobBeforeConnecting) {
  // Port 1 is never contacted, because the empty job is refused first.
  auto result = run_raw_print_job("tcp://127.0.0.1:1", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "nothing to print");
}

}  // namespace
}  // namespace zarnu::printing
