// Speed of the loopback caller-ID endpoint beside the plainest Beast server on
// the same run time (bare_http_server.hpp), in one run: requests per second
// and p99 reply time at 1, 8 and 64 persistent clients, and their ratios.
// Each call of the endpoint is delivered, with its trip to a main thread,
// before it is answered; the run fails when a call was not delivered exactly once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bare_http_server.hpp"
#include "base/log.hpp"
#include "callerid/caller_id_workers.hpp"
#include "http_load.hpp"
#include "support/main_loop_platform.hpp"

namespace zarnu {
namespace {

using bench::LoadResult;

// One listener serving a desktop whose main window receives the events. With
// `main_thread`, the desktop has a main thread of its own, so that each call
// makes a real trip there, as with the real backend; without it, the trip
// runs in place, as in the in-memory desktop of the unit tests.
struct Endpoint {
  explicit Endpoint(bool main_thread)
      : platform(main_thread ? std::make_shared<testing::MainLoopPlatform>()
                             : std::make_shared<testing::FakePlatform>()) {
    process_logger().replace_console([](std::string_view) {});
    WindowParams main;
    main.label = "main";
    (void)platform->create_window(main);
    CallerIdSettings section;
    section.source = "http";
    section.http_port = port;
    section.bring_to_front = false;
    start_caller_id(app, section);
    while (!testing::RawHttpConnection(port).connected()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Endpoint() {
    app.reset();  // its owner stops and joins the listener
    process_logger().replace_console({});
  }

  // The calls delivered, and how many of them more than once.
  std::pair<std::size_t, std::size_t> deliveries() {
    std::lock_guard lock(platform->mutex);
    std::map<std::string, int> seen;
    std::size_t twice = 0;
    for (const auto& e : platform->events) twice += ++seen[e.payload["number"].get<std::string>()] > 1 ? 1 : 0;
    return {platform->events.size(), twice};
  }

  std::shared_ptr<testing::FakePlatform> platform;
  AppHandle app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  std::uint16_t port = bench::free_loopback_port();
};

// Arguments: the number of clients, and 1 for a main thread of its own.
void BM_SideBySide(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int total = clients == 1 ? 5000 : 20000;
  for (auto _ : state) {
    LoadResult bare;
    {
      bench::BareHttpServer server;
      bare = bench::run_calls(server.port(), clients, total);
    }
    Endpoint endpoint(state.range(1) != 0);
    LoadResult ours = bench::run_calls(endpoint.port, clients, total);
    auto [delivered, twice] = endpoint.deliveries();

    state.counters["endpoint_per_s"] = ours.per_second();
    state.counters["bare_per_s"] = bare.per_second();
    state.counters["per_s_ratio"] = ours.per_second() / bare.per_second();
    state.counters["endpoint_p99_us"] = ours.p99_us();
    state.counters["bare_p99_us"] = bare.p99_us();
    state.counters["p99_ratio"] = ours.p99_us() / bare.p99_us();
    state.counters["failed"] = ours.failed + bare.failed;
    state.counters["delivered"] = static_cast<double>(delivered);
    if (ours.failed + bare.failed != 0 || twice != 0 || delivered != static_cast<std::size_t>(total)) {
      state.SkipWithError("a request failed or a call was not delivered exactly once");
    }
  }
}

// CPU time that an idle listener uses over two seconds of its 500 ms waits.
void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Endpoint endpoint(true);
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

BENCHMARK(BM_SideBySide)
    ->ArgsProduct({{1, 8, 64}, {0, 1}})
    ->ArgNames({"clients", "main_thread"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarnu

BENCHMARK_MAIN();
