#pragma once
#include <ostream>

#include "printing/printer_list.hpp"

namespace zarnu::printing {

// Readable printer entries in test failure messages.
inline void PrintTo(const PrinterEntry& entry, std::ostream* out) {
  *out << "{" << entry.name << ", " << (entry.is_default ? "default" : "-") << "}";
}

}  // namespace zarnu::printing
