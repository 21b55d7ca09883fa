#pragma once
// The private print spooler of tests/windows/wine_spooler.sh, with its raw
// queues "Counter", "Kitchen" (the default) and "رسید", which Wine's spooler
// copied in when the test program started.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "windows/host_program.hpp"

namespace zarnu::testing {

class WineSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv("CUPS_SERVER");
    const std::string folder = server ? std::filesystem::path(server).parent_path().generic_string() : "";
    if (folder.empty() || !host_file_exists(folder + "/cupsd.pid")) GTEST_SKIP() << "no private spooler (it needs root)";
  }

  // Sends the queue's jobs to `port` on 127.0.0.1 from now on. Each test
  // file points a queue of its own, as the programs run at the same time.
  static bool point_queue_at(const std::string& queue, std::uint16_t port) {
    return run_host_shell("lpadmin -p " + queue + " -v socket://127.0.0.1:" + std::to_string(port));
  }
};

}  // namespace zarnu::testing
