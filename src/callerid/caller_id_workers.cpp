#include "callerid/caller_id_workers.hpp"

#include <thread>

#include "callerid/http_listener.hpp"
#include "callerid/serial_reader.hpp"

namespace zarnu {

std::atomic<std::uint64_t> caller_id_generation{0};

void start_caller_id(const AppHandle& app, const CallerIdSettings& section) {
  start_caller_id(app, section, CallerIdWorkerOptions{});
}

void start_caller_id(const AppHandle& app, const CallerIdSettings& section, CallerIdWorkerOptions options) {
  const std::uint64_t generation = caller_id_generation.fetch_add(1, std::memory_order_seq_cst) + 1;
  if (section.source == "http") {
    std::thread(run_http_listener,
                HttpListenerStart{app, section.http_port, section.bring_to_front, generation, std::move(options)})
        .detach();
  } else if (section.source == "serial" && section.serial_port) {
    std::thread(run_serial_reader, SerialReaderStart{app, *section.serial_port, section.baud_rate,
                                                     section.bring_to_front, generation, std::move(options)})
        .detach();
  }
}

}  // namespace zarnu
