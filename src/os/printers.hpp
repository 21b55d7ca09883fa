#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zarnu::os {

// The spooler's printers in the spooler's own order, and the user's default
// printer by name (empty when there is none).
struct SpoolerPrinters {
  std::vector<std::string> names;
  std::string default_name;
};

// No printers, or a spooler that does not answer, is an empty list.
Result<SpoolerPrinters> list_spooler_printers();

// Sends the bytes unchanged as one raw job named "Zarnu receipt".
Status print_raw_to_spooler(std::string_view printer, std::span<const std::uint8_t> bytes);

}  // namespace zarnu::os
