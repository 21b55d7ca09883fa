#pragma once
#include <expected>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "os/printers.hpp"

namespace zarnu::printing {

struct PrinterEntry {
  std::string name;
  bool is_default = false;
  friend bool operator==(const PrinterEntry&, const PrinterEntry&) = default;
};

Json to_json(const PrinterEntry& entry);
Json to_json(const std::vector<PrinterEntry>& entries);

// Marks the default by an exact, case-sensitive match of the whole name.
std::vector<PrinterEntry> printer_entries(const os::SpoolerPrinters& printers);

// The `list_printers` command: read afresh from the spooler on every call.
Result<std::vector<PrinterEntry>> list_printers();

}  // namespace zarnu::printing
