// The end-to-end build of the executable takes its update service from the
// test harness: each test serves releases on a loopback port of its own, signs
// them with a key of its own and shortens the loop's first wait. Without the
// variables the service is a closed loopback port, so no test ever reaches a
// real one. Only the test executable `zarnu-tiv-e2e` contains this file.
#include <cstdlib>

#include "build_config.hpp"

namespace {
const char* from_environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
}  // namespace

namespace zarnu::build {
const char* const update_endpoint = from_environment(
    "ZARNU_E2E_UPDATE_ENDPOINT", "https://127.0.0.1:9/api/app/desktop/update/{{target}}/{{arch}}/{{current_version}}");
const char* const update_pubkey = from_environment("ZARNU_E2E_UPDATE_PUBKEY", "");
const int update_first_check_seconds = std::atoi(from_environment("ZARNU_E2E_UPDATE_FIRST_WAIT", "15"));
}  // namespace zarnu::build
