// The loopback caller-ID endpoint under hostile load from one local process:
// 500 connections that trickle their requests a byte at a time (each opened
// again when the endpoint drops it) and gzip bombs, posted with a length and
// chunked, while 1,000 real calls come on fresh connections. Reports the calls
// delivered (all, exactly once, is the goal), the p99 reply time of the real
// calls, and how much the process's memory grew.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "callerid/caller_id_workers.hpp"
#include "http_load.hpp"
#include "support/main_loop_platform.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;

// Connections the trickling thread holds open at once; each is replaced when a send to it fails.
constexpr int kSlowConnections = 500;
// Real calls, each on a fresh connection; the run passes only when exactly this many numbers other
// than the two load numbers are each delivered once.
constexpr int kRealCalls = 1000;

// About 2 MiB of gzip that inflates to 2 GiB: one member of 16 MiB of zeros,
// repeated (a reader of gzip takes the members one after another).
std::string gzip_bomb() {
  const std::string zeros(16u << 20, '\0');
  z_stream stream{};
  // windowBits 15+16 makes zlib write a gzip header and trailer; level 9 and memLevel 9 aim for
  // the smallest output.
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the output so that one deflate call with Z_FINISH takes all the input; the
  // string is then cut to total_out.
  std::string member(deflateBound(&stream, zeros.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = reinterpret_cast<Bytef*>(member.data());
  stream.avail_out = static_cast<uInt>(member.size());
  deflate(&stream, Z_FINISH);
  member.resize(stream.total_out);
  deflateEnd(&stream);
  // Appends whole members until the result reaches 2 MiB (2u << 20 bytes), so it can pass 2 MiB by
  // up to one member.
  std::string bomb;
  while (bomb.size() < (2u << 20)) bomb += member;
  return bomb;
}

void BM_SlowConnectionsAndGzipBombsBesideRealCalls(benchmark::State& state) {
  // Built once, outside the timed loop, so deflating 16 MiB is not counted in the run.
  const std::string bomb = gzip_bomb();
  for (auto _ : state) {
    process_logger().replace_console([](std::string_view) {});
    auto platform = std::make_shared<testing::MainLoopPlatform>();
    WindowParams main;
    main.label = "main";
    (void)platform->create_window(main);
    auto app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
    const std::uint16_t port = bench::free_loopback_port();
    CallerIdSettings section;
    section.source = "http";
    section.http_port = port;
    section.bring_to_front = false;
    // The poll that follows retries every 5 ms until a raw connection succeeds, so no load starts
    // before the listener accepts.
    start_caller_id(app, section);
    while (!testing::RawHttpConnection(port).connected()) std::this_thread::sleep_for(5ms);

    // Taken after the endpoint is up, so the growth reflects only the load that follows.
    const auto [memory_before, peak_before] = bench::resident_mib();
    // slow_in_place is set after the first full pass, so the real calls start only once every slow
    // connection is open and has sent a byte.
    std::atomic<bool> done{false}, slow_in_place{false};
    std::atomic<int> bombs_refused{0}, slow_reopened{0};
    std::thread slow([&] {
      const std::string request =
          testing::http_request("GET", "/call?phone=09350000000", "X-Slow: " + std::string(4096, 's') + "\r\n");
      std::vector<std::unique_ptr<testing::RawHttpConnection>> connections;
      std::vector<std::size_t> sent(kSlowConnections, 0);
      for (int i = 0; i < kSlowConnections; ++i) connections.push_back(std::make_unique<testing::RawHttpConnection>(port));
      while (!done.load()) {
        for (int i = 0; i < kSlowConnections; ++i) {
          auto& connection = connections[static_cast<std::size_t>(i)];
          // Sends one byte per pass at sent[i] modulo the request length, so a connection that
          // reaches the end starts the request over; with a request of N bytes, pass N+1 sends
          // byte 0 again.
          if (!connection->send(request.substr(sent[static_cast<std::size_t>(i)]++ % request.size(), 1))) {
            connection = std::make_unique<testing::RawHttpConnection>(port);
            ++slow_reopened;
          }
        }
        slow_in_place = true;
        // One byte per connection per pass holds each connection to at most about five bytes a
        // second.
        std::this_thread::sleep_for(200ms);
      }
    });
    std::thread bombs([&] {
      while (!done.load()) {
        // Each round posts the bomb twice, first with Content-Length and then chunked.
        for (bool chunked : {false, true}) {
          testing::RawHttpConnection connection(port);
          std::string fields = "Content-Encoding: gzip\r\n";
          fields += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(bomb.size()) + "\r\n";
          connection.send(testing::http_request("POST", "/call?phone=09350000001", fields));
          std::optional<testing::RawHttpReply> reply;
          // The read happens before the body goes out, so any reply that arrives within 5 s
          // answers the headers only.
          if (!chunked) reply = connection.read_reply(5s);  // refused on its length alone
          if (chunked) {
            char size[16];
            // One chunk-size line in hex covers the whole bomb; a 2,100,000-byte bomb would give
            // "200b20\r\n".
            std::snprintf(size, sizeof size, "%zx\r\n", bomb.size());
            connection.send(size);
          }
          connection.send(bomb);
          if (chunked) reply = connection.read_reply(5s);
          // Only a 413 counts; no reply, or any other status, is passed over.
          if (reply && reply->status == 413) ++bombs_refused;
        }
      }
    });

    while (!slow_in_place.load()) std::this_thread::sleep_for(10ms);
    const auto real = bench::run_calls(port, 8, kRealCalls, true);
    // Set only after the real calls finish, so both load threads run through the whole measured
    // span.
    done = true;
    slow.join();
    bombs.join();
    const auto [memory_after, peak_after] = bench::resident_mib();

    std::map<std::string, int> seen;
    std::size_t twice = 0, delivered = 0;
    {
      std::lock_guard lock(platform->mutex);
      for (const auto& e : platform->events) {
        const std::string number = e.payload["number"];
        // These two numbers come from the trickled and bomb requests and would otherwise count as
        // real deliveries.
        if (number == "09350000000" || number == "09350000001") continue;  // the attackers' own
        ++delivered;
        twice += ++seen[number] > 1 ? 1 : 0;
      }
    }
    // Resetting the app stops the listener; the events were already read under the lock.
    app.reset();
    process_logger().replace_console({});

    state.counters["calls_delivered"] = static_cast<double>(delivered);
    state.counters["delivered_twice"] = static_cast<double>(twice);
    state.counters["failed"] = real.failed;
    state.counters["p99_ms"] = real.p99_us() / 1000.0;
    state.counters["memory_growth_mib"] = memory_after - memory_before;
    state.counters["peak_growth_mib"] = peak_after - peak_before;
    state.counters["bombs_refused"] = bombs_refused.load();
    state.counters["slow_reopened"] = slow_reopened.load();
    if (delivered != static_cast<std::size_t>(kRealCalls) || twice != 0 || real.failed != 0) {
      state.SkipWithError("a real call was not delivered exactly once");
    }
  }
}

BENCHMARK(BM_SlowConnectionsAndGzipBombsBesideRealCalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarnu

BENCHMARK_MAIN();
