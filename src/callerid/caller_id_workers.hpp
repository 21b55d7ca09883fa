#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/app.hpp"
#include "settings/settings.hpp"

namespace zarnu {

// Raised by every start of caller ID; a worker runs only while it still holds
// the value it was started with, so raising it retires the running worker.
extern std::atomic<std::uint64_t> caller_id_generation;

// The waits of the workers. Tests shorten them and learn when a detached
// worker has ended; the program uses the defaults.
struct CallerIdWorkerOptions {
  std::chrono::milliseconds serial_timeout{500};
  std::chrono::milliseconds reopen_pause{5000};
  std::chrono::milliseconds empty_read_pause{100};
  std::chrono::milliseconds request_wait{500};
  std::function<void()> on_worker_end;
};

// Retires the running worker and starts the one the section selects: the HTTP
// listener for "http", the serial modem reader for "serial" with a port, and
// nothing otherwise. Returns at once; the worker thread is detached.
void start_caller_id(const AppHandle& app, const CallerIdSettings& section);
void start_caller_id(const AppHandle& app, const CallerIdSettings& section, CallerIdWorkerOptions options);

}  // namespace zarnu
