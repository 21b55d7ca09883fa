// Cost of the permission check that runs before every page call.
#include <benchmark/benchmark.h>

#include "acl/acl.hpp"

namespace {

// A function-local static built on first use, so the timed loops measure only the check and not
// the building.
const zarnu::PermissionTable& table() {
  static const zarnu::PermissionTable built =
      zarnu::build_permission_table("https://panel.example.com", "https://dev.example.com");
  return built;
}

void BM_PanelCommandAdmitted(benchmark::State& state) {
  // A remote page: local is false, so only remote origin entries can match, against the full URL
  // with path, query and fragment.
  const zarnu::acl::CallingPage page{false, "https://dev.example.com/orders/42?tab=print#top"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarnu::acl::check_command(table(), "display", page, "print_raw"));
  }
}
BENCHMARK(BM_PanelCommandAdmitted);

void BM_StartPageQueryAdmitted(benchmark::State& state) {
  // classify_page marks this page local because its scheme, host and port equal the given origin.
  const zarnu::acl::CallingPage page =
      zarnu::acl::classify_page("zarnu-app://localhost/index.html", "zarnu-app://localhost");
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarnu::acl::check_command(table(), "main", page, "window:inner_size"));
  }
}
BENCHMARK(BM_StartPageQueryAdmitted);

void BM_OtherOriginRefused(benchmark::State& state) {
  const zarnu::acl::CallingPage page{false, "https://elsewhere.example.net/"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarnu::acl::check_command(table(), "main", page, "event:listen"));
  }
}
BENCHMARK(BM_OtherOriginRefused);

void BM_BuildTable(benchmark::State& state) {
  for (auto _ : state) {
    // DoNotOptimize keeps the built table from being thrown away as unused.
    benchmark::DoNotOptimize(
        zarnu::build_permission_table("https://panel.example.com", "https://dev.example.com"));
  }
}
BENCHMARK(BM_BuildTable);

}  // namespace

BENCHMARK_MAIN();
