// A 1 MiB receipt sent by `print_raw` to a printer stand-in on loopback: the
// whole road from the decoded command to the last byte at the sink, and the
// time until the first byte arrives.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "../tests/support/base64_encode.hpp"
#include "../tests/support/tcp_sink.hpp"
#include "platform/tasks.hpp"
#include "printing/print_raw.hpp"

namespace {

void BM_PrintRawOverTcp(benchmark::State& state) {
  std::vector<std::uint8_t> job(std::size_t(1) << 20);
  // Varies the bytes so the payload is not uniform; for example, i = 257 gives 257*31 + 1 = 7968,
  // stored as 7968 mod 256 = 32.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
  // Encoded once; print_raw takes base64 text, and the check below compares the sink's byte count
  // with the decoded size.
  const std::string base64 = zarnu::testing::encode_base64({job.data(), job.size()});
  double first_byte_ms = 0;

  for (auto _ : state) {
    // A fresh sink in each iteration, so each job's first-byte time and byte count are its own.
    zarnu::testing::TcpSink sink;
    if (!sink.ok()) {
      state.SkipWithError("no loopback listener");
      break;
    }
    const std::string printer = "tcp://127.0.0.1:" + std::to_string(sink.port());
    std::promise<zarnu::Status> done;
    auto result = done.get_future();

    const auto start = std::chrono::steady_clock::now();
    // done is captured by reference; result.get() below waits for set_value, so the promise is
    // still in scope when the coroutine fills it.
    zarnu::spawn_async_task([](std::string target, std::string text,
                               std::promise<zarnu::Status>& out) -> boost::asio::awaitable<void> {
      auto job = zarnu::printing::print_raw(std::move(target), std::move(text));
      out.set_value(co_await std::move(job));
    }(printer, base64, done));
    auto received = sink.take();
    const auto end = std::chrono::steady_clock::now();

    auto status = result.get();
    if (!status || received.bytes.size() != job.size()) {
      state.SkipWithError(status ? "short job at the sink" : status.error().c_str());
      break;
    }
    // With UseManualTime this becomes the iteration's time, measured from spawning the job until
    // take returns.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    first_byte_ms += std::chrono::duration<double, std::milli>(received.first_byte - start).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
  // The max with 1 avoids dividing by zero when the first iteration breaks out.
  state.counters["first_byte_ms"] =
      benchmark::Counter(first_byte_ms / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_PrintRawOverTcp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
