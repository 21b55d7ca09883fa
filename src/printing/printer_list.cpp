/*
 * Reads the spooler's printers, marks the default among them and turns the list into JSON for the
 * panel.
 */
#include "printing/printer_list.hpp"

namespace zarnu::printing {

Json to_json(const PrinterEntry& entry) {
  Json json = Json::object();
  // The member names "name" and "isDefault" are what the page reads; a change here must be matched
  // there.
  json["name"] = entry.name;
  json["isDefault"] = entry.is_default;
  return json;
}

Json to_json(const std::vector<PrinterEntry>& entries) {
  Json json = Json::array();
  for (const auto& entry : entries) json.push_back(to_json(entry));
  return json;
}

std::vector<PrinterEntry> printer_entries(const os::SpoolerPrinters& printers) {
  std::vector<PrinterEntry> entries;
  entries.reserve(printers.names.size());
  // No entry is marked when the default name is empty or matches none; two equal names would both
  // be marked.
  for (const auto& name : printers.names) entries.push_back({name, name == printers.default_name});
  return entries;
}

Result<std::vector<PrinterEntry>> list_printers() {
  auto printers = os::list_spooler_printers();
  // A spooler failure is passed on with its own text; no cached list is used instead.
  if (!printers) return std::unexpected(printers.error());
  return printer_entries(*printers);
}

}  // namespace zarnu::printing
