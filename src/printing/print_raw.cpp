/*
 * Runs the `print_raw` command: it decodes the base64 text, logs the job size and target, and
 * awaits the blocking send on the pool.
 */
#include "printing/print_raw.hpp"

#include <utility>
#include <vector>

#include "base/log.hpp"
#include "platform/tasks.hpp"
#include "base/base64.hpp"
#include "printing/print_job.hpp"

namespace zarnu::printing {

boost::asio::awaitable<Status> print_raw(std::string printer, std::string base64, os::TcpTimeouts timeouts) {
  auto bytes = decode_base64(base64);
  // A decode error ends the command before anything is logged or sent, and its text is returned as
  // it is.
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  log_message(LogLevel::Info, kLogLib,
              "print " + std::to_string(bytes->size()) + " bytes to " + printer);
  // Named, not a temporary inside the co_await: g++ 12 destroys such
  // temporaries twice.
  auto job = [printer = std::move(printer), bytes = std::move(*bytes), timeouts]() -> Status {
    return run_raw_print_job(printer, bytes, timeouts);
  };
  Status result = co_await run_blocking_job(std::move(job));
  co_return result;
}

}  // namespace zarnu::printing
