#pragma once
#include <string>
#include <string_view>
#include <variant>

namespace zarnu::printing {

// A printer reached directly over TCP; `address` always carries a port.
struct NetworkPrinter {
  std::string address;
  friend bool operator==(const NetworkPrinter&, const NetworkPrinter&) = default;
};

// A queue of the system's print spooler, by the name the printer list gives.
struct SpoolerPrinter {
  std::string name;
  friend bool operator==(const SpoolerPrinter&, const SpoolerPrinter&) = default;
};

using PrintTarget = std::variant<NetworkPrinter, SpoolerPrinter>;

inline constexpr std::string_view kNetworkPrefix = "tcp://";
inline constexpr std::string_view kDefaultPrinterPort = "9100";

// Only the lower-case prefix marks a network printer; any other text names a
// spooler queue, so that such a queue name is never taken for an address.
PrintTarget parse_print_target(std::string_view printer);

}  // namespace zarnu::printing
