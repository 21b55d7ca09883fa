#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/app.hpp"
#include "platform/workers.hpp"
#include "settings/settings.hpp"

namespace zarnu {

// The waits and limits of the workers. Tests shorten them and learn when a
// worker has ended; the program uses the defaults.
struct CallerIdWorkerOptions {
  std::chrono::milliseconds serial_timeout{500};
  std::chrono::milliseconds reopen_pause{5000};
  std::chrono::milliseconds empty_read_pause{100};
  std::chrono::milliseconds request_wait{500};
  // How long a connection to the HTTP listener may wait for the first byte of
  // a request, and how long a request may take to arrive whole from there.
  std::chrono::milliseconds http_idle_limit{1000};
  std::chrono::milliseconds http_request_limit{5000};
  std::function<void()> on_worker_end;
};

struct HttpListenerPorts;

// The owner of the caller-ID workers, a state record of the app: the current
// worker (serial reader or HTTP listener) and the retired ones that still
// finish their current wait. Starting caller ID raises `generation` and asks
// the current worker to stop; a worker runs while its stop is not requested,
// which is exactly while the generation is still the one it was started with.
// Workers hold the app weakly, so dropping the app ends them: its records go,
// this one stops and joins every worker, cutting short a retired reader's pause.
class CallerIdWorkers {
 public:
  CallerIdWorkers();
  ~CallerIdWorkers();
  CallerIdWorkers(const CallerIdWorkers&) = delete;
  CallerIdWorkers& operator=(const CallerIdWorkers&) = delete;

  // How often caller ID was started.
  std::uint64_t generation() const { return generation_.load(); }
  // Workers, current or retired, whose threads still run.
  std::size_t running() const { return slot_.running(); }

 private:
  friend void start_caller_id(const AppHandle&, const CallerIdSettings&, CallerIdWorkerOptions);

  std::atomic<std::uint64_t> generation_{0};
  std::shared_ptr<HttpListenerPorts> ports_;
  std::stop_source closing_;
  WorkerSlot slot_;  // last, so that its workers end before the rest goes
};

// The app's caller-ID workers, registered on first use.
std::shared_ptr<CallerIdWorkers> caller_id_workers(App& app);

// Retires the running worker and starts the one the section selects: the HTTP
// listener for "http", the serial modem reader for "serial" with a port, and
// nothing otherwise. Returns at once. Called on the main thread.
void start_caller_id(const AppHandle& app, const CallerIdSettings& section);
void start_caller_id(const AppHandle& app, const CallerIdSettings& section, CallerIdWorkerOptions options);

}  // namespace zarnu
