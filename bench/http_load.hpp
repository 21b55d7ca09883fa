#pragma once
// Load for the loopback HTTP benchmarks: client threads that make calls over
// raw sockets and time each reply.
#include <algorithm>
#include <fstream>
#include <memory>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/http_client.hpp"

namespace zarnu::bench {

using Clock = std::chrono::steady_clock;

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t free_loopback_port() {
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::address_v4::loopback(), 0});
  return probe.local_endpoint().port();
}

// A distinct number for every call, so that no call is a repeat of another.
inline std::string number_for(int i) {
  std::string digits = std::to_string(10000000 + i);
  return "0912" + digits.substr(digits.size() - 7);
}

struct LoadResult {
  double seconds = 0;
  std::vector<double> latencies_us;
  int failed = 0;

  double per_second() const { return static_cast<double>(latencies_us.size()) / seconds; }
  double p99_us() const {
    auto sorted = latencies_us;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(static_cast<double>(sorted.size()) * 0.99)];
  }
};

// `clients` threads make calls 0..total-1 between them. Each keeps one
// persistent connection, or opens a fresh one per call when `fresh` is set.
inline LoadResult run_calls(std::uint16_t port, int clients, int total, bool fresh = false) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<int> failed{0};
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::unique_ptr<testing::RawHttpConnection> connection;
      for (int i = c; i < total; i += clients) {
        const auto sent = Clock::now();
        if (fresh || !connection) connection = std::make_unique<testing::RawHttpConnection>(port);
        connection->send(testing::http_request("GET", "/call?phone=" + number_for(i)));
        auto reply = connection->read_reply(std::chrono::seconds(30));
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        if (!reply || reply->status != 200 || reply->body != "ok") {
          ++failed;
          connection.reset();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  LoadResult result;
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  for (auto& l : latencies) result.latencies_us.insert(result.latencies_us.end(), l.begin(), l.end());
  result.failed = failed.load();
  return result;
}

// The process's resident memory now and at its peak, in MiB.
inline std::pair<double, double> resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double now = 0, peak = 0;
  while (status >> key) {
    if (key == "VmRSS:") status >> now;
    if (key == "VmHWM:") status >> peak;
  }
  return {now / 1024.0, peak / 1024.0};
}

}  // namespace zarnu::bench
