#pragma once
#include <chrono>
#include <memory>
#include <thread>

#include "callerid/caller_id_workers.hpp"

namespace zarnu::testing {

// Tells whether a caller-ID worker was started and when it has ended: the
// worker carries a token in its options and drops it when its thread ends;
// options that start no thread drop it at once.
class WorkerProbe {
 public:
  CallerIdWorkerOptions options(CallerIdWorkerOptions base = fast_options()) {
    auto token = std::make_shared<int>(0);
    watched_ = token;
    base.on_worker_end = [token] {};
    return base;
  }
  bool running() const { return !watched_.expired(); }
  bool wait_for_end(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !running();
  }

  static CallerIdWorkerOptions fast_options() {
    CallerIdWorkerOptions options;
    options.reopen_pause = std::chrono::milliseconds(50);
    options.request_wait = std::chrono::milliseconds(50);
    options.serial_timeout = std::chrono::milliseconds(50);
    return options;
  }

 private:
  std::weak_ptr<int> watched_;
};

}  // namespace zarnu::testing
