/*
 * Owns the caller-ID worker for the app, registered on first use in the app state. start_caller_id
 * raises the generation, builds a thread body for the HTTP listener or the serial reader, and
 * swaps it into the slot. The destructor signals closing_, whose token each serial reader gets,
 * before the slot's workers are joined.
 */
#include "callerid/caller_id_workers.hpp"

#include "callerid/http_listener.hpp"
#include "callerid/serial_reader.hpp"

namespace zarnu {

// One port set shared by every HTTP listener, so a new listener can see the ports its predecessors
// still hold.
CallerIdWorkers::CallerIdWorkers() : ports_(std::make_shared<HttpListenerPorts>()) {}

// Runs before any member is destroyed, so serial readers are signalled before slot_, the last
// member, joins them.
CallerIdWorkers::~CallerIdWorkers() { closing_.request_stop(); }

std::shared_ptr<CallerIdWorkers> caller_id_workers(App& app) {
  if (auto workers = app.state().try_get<CallerIdWorkers>()) return workers;
  app.state().manage(std::make_shared<CallerIdWorkers>());
  return app.state().try_get<CallerIdWorkers>();
}

void start_caller_id(const AppHandle& app, const CallerIdSettings& section) {
  start_caller_id(app, section, CallerIdWorkerOptions{});
}

void start_caller_id(const AppHandle& app, const CallerIdSettings& section, CallerIdWorkerOptions options) {
  auto workers = caller_id_workers(*app);
  // Raised before the slot is replaced, so generation already counts this start while the old
  // worker is retired.
  workers->generation_.fetch_add(1);
  Worker next;
  if (section.source == "http") {
    next = Worker([start = HttpListenerStart{app, section.http_port, section.bring_to_front, std::move(options),
                                             workers->ports_}](std::stop_token stop) mutable {
      run_http_listener(std::move(start), stop);
    });
  } else if (section.source == "serial" && section.serial_port) {
    next = Worker([start = SerialReaderStart{app, *section.serial_port, section.baud_rate, section.bring_to_front,
                                             std::move(options), workers->closing_.get_token()}](
                      std::stop_token stop) mutable { run_serial_reader(std::move(start), stop); });
  }
  // next stays empty when the section names neither source, or names "serial" without a port.
  workers->slot_.replace(std::move(next));
}

}  // namespace zarnu
