/*
 * Splits a printer text into a TCP address or a spooler queue name.
 */
#include "printing/print_target.hpp"

namespace zarnu::printing {

PrintTarget parse_print_target(std::string_view printer) {
  if (!printer.starts_with(kNetworkPrefix)) return SpoolerPrinter{std::string(printer)};
  std::string address(printer.substr(kNetworkPrefix.size()));
  if (address.find(':') == std::string::npos) address += ":" + std::string(kDefaultPrinterPort);
  return NetworkPrinter{std::move(address)};
}

}  // namespace zarnu::printing
