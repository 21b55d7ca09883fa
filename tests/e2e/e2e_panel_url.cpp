// The end-to-end build of the executable takes the panel address from the
// test harness, so each test can serve its panel on a free loopback port.
// Only the test executable `zarnu-tiv-e2e` contains this file.
#include <cstdlib>

#include "build_config.hpp"

namespace {
const char* e2e_panel_url() {
  const char* url = std::getenv("ZARNU_E2E_PANEL_URL");
  return url && *url ? url : "http://127.0.0.1:9";
}
}  // namespace

namespace zarnu::build {
const char* const panel_url = e2e_panel_url();
}
