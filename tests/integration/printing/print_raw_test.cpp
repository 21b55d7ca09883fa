#include "printing/print_raw.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/tcp_sink.hpp"
#include "platform/tasks.hpp"
#include "support/log_capture.hpp"

namespace zarnu::printing {
namespace {

using zarnu::testing::LogCapture;
using zarnu::testing::LoopbackListener;
using zarnu::testing::TcpSink;

// Runs the command body as a task of the shared run time, as the dispatcher does.
std::future<Status> start_print(std::string printer, std::string base64, os::TcpTimeouts timeouts = {}) {
  auto done = std::make_shared<std::promise<Status>>();
  auto result = done->get_future();
  spawn_async_task([](std::string p, std::string b, os::TcpTimeouts t,
                      std::shared_ptr<std::promise<Status>> out) -> boost::asio::awaitable<void> {
    auto job = print_raw(std::move(p), std::move(b), t);
    out->set_value(co_await std::move(job));
  }(std::move(printer), std::move(base64), timeouts, done));
  return result;
}

TEST(PrintRaw, DecodesLogsAndDeliversTheBytes) {
  LogCapture log;
  TcpSink sink;
  ASSERT_TRUE(sink.ok());
  const std::string printer = "tcp://127.0.0.1:" + std::to_string(sink.port());
  // ESC @, NUL, 0xFF, "OK", LF
  auto status = start_print(printer, "G0AA/09LCg==").get();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(sink.take().bytes, (std::vector<std::uint8_t>{0x1B, 0x40, 0x00, 0xFF, 'O', 'K', 0x0A}));
  EXPECT_EQ(log.count(kLogLib, "INFO", "print 7 bytes to " + printer), 1u);
}

TEST(PrintRaw, AnEmptyJobIsLoggedAndRefused) {
  LogCapture log;
  auto status = start_print("Counter", "").get();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "nothing to print");
  EXPECT_EQ(log.count(kLogLib, "INFO", "print 0 bytes to Counter"), 1u);
}

TEST(PrintRaw, UndecodableTextIsRefusedBeforeAnythingIsLogged) {
  LogCapture log;
  auto status = start_print("Counter", "G0AA\n/09LCg==").get();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "Invalid symbol 10, offset 4.");
  EXPECT_TRUE(log.lines().empty());
}

TEST(PrintRaw, WaitingJobsLeaveTheTaskThreadsFree) {
  // Printers that never accept: each job waits out its connect time-out.
  LoopbackListener listener(AF_INET, 0);
  ASSERT_TRUE(listener.ok());
  testing::BacklogFiller fillers(listener.port());

  const std::string printer = "tcp://127.0.0.1:" + std::to_string(listener.port());
  const os::TcpTimeouts timeouts{.connect = std::chrono::seconds(3)};
  std::vector<std::future<Status>> prints;
  for (int i = 0; i < 4; ++i) prints.push_back(start_print(printer, "AA==", timeouts));

  // More waiting jobs than task threads, yet another task still runs at once.
  std::promise<void> ran;
  auto other = ran.get_future();
  spawn_async_task([](std::promise<void>& out) -> boost::asio::awaitable<void> {
    out.set_value();
    co_return;
  }(ran));
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(2500)), std::future_status::ready);
  for (auto& p : prints) EXPECT_EQ(p.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  for (auto& p : prints) {
    auto status = p.get();
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "به چاپگر وصل نشد: connection timed out");
  }
  fillers.release();
}

// Accepts `expected` connections before it reads from any of them, then reads
// each to its end. A printer that takes nothing until every job has connected
// lets the jobs finish only when they run side by side.
std::vector<std::size_t> accept_all_then_drain(int listen_fd, std::size_t expected) {
  std::vector<int> peers;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (peers.size() < expected && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{listen_fd, POLLIN, 0};
    if (::poll(&waiting, 1, 100) > 0) peers.push_back(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
  }
  std::vector<std::size_t> sizes(peers.size(), 0);
  std::vector<char> buffer(1 << 16);
  for (std::size_t i = 0; i < peers.size(); ++i) {
    for (;;) {
      const ssize_t n = ::read(peers[i], buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sizes[i] += static_cast<std::size_t>(n);
    }
    ::close(peers[i]);
  }
  return sizes;
}

TEST(PrintRaw, JobsRunSideBySide) {
  // Far more than the socket buffers between two loopback ends can hold.
  constexpr std::size_t kJobBytes = 16u << 20;
  constexpr std::size_t kJobs = 3;
  LoopbackListener listener(AF_INET, 8);
  ASSERT_TRUE(listener.ok());
  auto drained = std::async(std::launch::async, accept_all_then_drain, listener.fd(), kJobs);

  // 16 MiB of zero bytes in base64.
  const std::string base64(kJobBytes / 3 * 4 + 4, 'A');
  const std::string job = base64.substr(0, base64.size() - 4) + "AA==";
  const std::string printer = "tcp://127.0.0.1:" + std::to_string(listener.port());
  // The default time-outs leave room for slow decoding on a loaded machine.
  std::vector<std::future<Status>> prints;
  for (std::size_t i = 0; i < kJobs; ++i) prints.push_back(start_print(printer, job));

  for (auto& p : prints) {
    auto status = p.get();
    EXPECT_TRUE(status.has_value()) << status.error();
  }
  EXPECT_EQ(drained.get(), std::vector<std::size_t>(kJobs, kJobBytes / 3 * 3 + 1));
}

}  // namespace
}  // namespace zarnu::printing
