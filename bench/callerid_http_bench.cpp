// Speed of the loopback caller-ID endpoint: requests per second and p99
// latency for sequential requests and for 8 concurrent clients, with a check
// that no request failed and no number was delivered twice.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "callerid/caller_id_workers.hpp"
#include "base/log.hpp"
#include "platform/fake/fake_platform.hpp"

namespace zarnu {
namespace {

using Clock = std::chrono::steady_clock;

std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// One listener serving a fake desktop whose main window receives the events.
struct Endpoint {
  Endpoint() {
    process_logger().replace_console([](std::string_view) {});
    WindowParams main;
    main.label = "main";
    (void)platform->create_window(main);
    CallerIdSettings section;
    section.source = "http";
    section.http_port = port;
    section.bring_to_front = false;
    CallerIdWorkerOptions options;
    options.on_worker_end = [ended = ended] { *ended = true; };
    start_caller_id(app, section, options);
    httplib::Client probe("127.0.0.1", port);
    while (!probe.Get("/")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Endpoint() {
    start_caller_id(app, CallerIdSettings{});
    while (!*ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    process_logger().replace_console({});
  }

  // Every number delivered at most once, and the count delivered.
  std::pair<std::size_t, std::size_t> deliveries() {
    std::lock_guard lock(platform->mutex);
    std::map<std::string, int> seen;
    std::size_t twice = 0;
    for (const auto& e : platform->events) twice += ++seen[e.payload["number"].get<std::string>()] > 1 ? 1 : 0;
    return {platform->events.size(), twice};
  }

  std::shared_ptr<testing::FakePlatform> platform = std::make_shared<testing::FakePlatform>();
  AppHandle app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  std::uint16_t port = free_port();
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

std::string number_for(int i) {
  std::string digits = std::to_string(1000000 + i);
  return "0912" + digits.substr(digits.size() - 7);
}

double p99_us(std::vector<double>& latencies) {
  std::sort(latencies.begin(), latencies.end());
  return latencies[static_cast<std::size_t>(static_cast<double>(latencies.size()) * 0.99)];
}

void run_clients(benchmark::State& state, int clients, int total) {
  for (auto _ : state) {
    Endpoint endpoint;
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<int> failed{0};
    auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", endpoint.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (int i = c; i < total; i += clients) {
          auto sent = Clock::now();
          auto reply = client.Get("/call?phone=" + number_for(i));
          latencies[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
          if (!reply || reply->status != 200 || reply->body != "ok") ++failed;
        }
      });
    }
    for (auto& t : threads) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    auto [delivered, twice] = endpoint.deliveries();
    state.counters["requests_per_s"] = static_cast<double>(total) / seconds;
    state.counters["p99_us"] = p99_us(all);
    state.counters["failed"] = failed.load();
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["delivered_twice"] = static_cast<double>(twice);
    if (failed.load() != 0 || twice != 0 || delivered != static_cast<std::size_t>(total)) {
      state.SkipWithError("a request failed or a number was not delivered exactly once");
    }
  }
}

void BM_Sequential10000(benchmark::State& state) { run_clients(state, 1, 10000); }
void BM_Concurrent8Clients10000(benchmark::State& state) { run_clients(state, 8, 10000); }

// CPU time that an idle listener uses over two seconds of its 500 ms waits.
void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Endpoint endpoint;
    const auto cpu_ms = [] {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    double before = cpu_ms();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["idle_cpu_ms_per_2s"] = cpu_ms() - before;
  }
}

BENCHMARK(BM_Sequential10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Concurrent8Clients10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarnu

BENCHMARK_MAIN();
