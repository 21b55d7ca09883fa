#include <windows.h>
#include <winspool.h>

#include <vector>

#include "os/printers.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

// Texts the panel shows for a spooler printer.
constexpr std::string_view kListUnreadable = "فهرست چاپگرها خوانده نشد";
constexpr std::string_view kNotStarted = "چاپ شروع نشد";
constexpr std::string_view kNotAllSent = "همهٔ رسید به چاپگر نرسید";
constexpr wchar_t kDocumentName[] = L"Zarnu receipt";
constexpr wchar_t kRawDataType[] = L"RAW";
constexpr DWORD kDefaultNameUnits = 512;

std::string cannot_open(std::string_view printer) {
  return "چاپگر «" + std::string(printer) + "» باز نشد";
}

class OpenPrinter {
 public:
  explicit OpenPrinter(const std::wstring& name) {
    if (!::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &handle_, nullptr)) handle_ = nullptr;
  }
  OpenPrinter(const OpenPrinter&) = delete;
  OpenPrinter& operator=(const OpenPrinter&) = delete;
  ~OpenPrinter() {
    if (handle_) ::ClosePrinter(handle_);
  }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

std::string default_printer_name() {
  wchar_t buffer[kDefaultNameUnits] = {};
  DWORD units = kDefaultNameUnits;
  // The length it reports counts the terminating zero.
  if (!::GetDefaultPrinterW(buffer, &units) || units == 0) return {};
  return to_utf8(std::wstring_view(buffer, units - 1));
}

// Hands every byte to the spooler, in as many calls as it takes.
bool write_every_byte(HANDLE printer, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WritePrinter(printer, const_cast<std::uint8_t*>(bytes.data()), chunk, &written) || written == 0)
      return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

}  // namespace

Result<SpoolerPrinters> list_spooler_printers() {
  SpoolerPrinters printers;
  printers.default_name = default_printer_name();

  constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // The size query fails for want of a buffer; only the size it leaves counts.
  DWORD needed = 0;
  DWORD count = 0;
  ::EnumPrintersW(kFlags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return printers;

  // PRINTER_INFO_4W holds pointers; the buffer keeps their alignment.
  std::vector<PRINTER_INFO_4W> entries((needed + sizeof(PRINTER_INFO_4W) - 1) / sizeof(PRINTER_INFO_4W));
  count = 0;
  if (!::EnumPrintersW(kFlags, nullptr, 4, reinterpret_cast<BYTE*>(entries.data()), needed, &needed, &count))
    return std::unexpected(std::string(kListUnreadable));
  for (DWORD i = 0; i < count; ++i) {
    const wchar_t* name = entries[i].pPrinterName;
    printers.names.push_back(name ? to_utf8(name) : std::string());
  }
  return printers;
}

Status print_raw_to_spooler(std::string_view printer, std::span<const std::uint8_t> bytes) {
  // An empty name would open the print server itself, not a printer.
  if (printer.empty()) return std::unexpected(cannot_open(printer));
  OpenPrinter handle(to_wide(printer));
  if (!handle) return std::unexpected(cannot_open(printer));

  DOC_INFO_1W document{};
  document.pDocName = const_cast<wchar_t*>(kDocumentName);
  document.pOutputFile = nullptr;
  document.pDatatype = const_cast<wchar_t*>(kRawDataType);
  if (::StartDocPrinterW(handle.get(), 1, reinterpret_cast<BYTE*>(&document)) == 0)
    return std::unexpected(std::string(kNotStarted));

  ::StartPagePrinter(handle.get());
  const bool all_sent = write_every_byte(handle.get(), bytes);
  ::EndPagePrinter(handle.get());
  // The spooler hands the job on only when its document ends.
  const bool ended = ::EndDocPrinter(handle.get()) != 0;
  if (!all_sent || !ended) return std::unexpected(std::string(kNotAllSent));
  return {};
}

}  // namespace zarnu::os
