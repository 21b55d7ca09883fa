/*
 * Hands raw bytes to a printer chosen by the printer text, either straight over TCP or through the
 * system spooler.
 */
#include "printing/print_job.hpp"

#include <string>
#include <variant>

#include "os/printers.hpp"
#include "printing/print_target.hpp"

namespace zarnu::printing {

Status run_raw_print_job(std::string_view printer, std::span<const std::uint8_t> bytes,
                         const os::TcpTimeouts& timeouts) {
  // An empty job is refused before the target is parsed, so no connection or spool job is opened
  // for it.
  if (bytes.empty()) return std::unexpected(std::string("nothing to print"));
  const PrintTarget target = parse_print_target(printer);
  if (const auto* network = std::get_if<NetworkPrinter>(&target))
    return os::send_raw_over_tcp(network->address, bytes, timeouts);
  return os::print_raw_to_spooler(std::get<SpoolerPrinter>(target).name, bytes);
}

}  // namespace zarnu::printing
