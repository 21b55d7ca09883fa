#include <cups/cups.h>

#include <memory>

#include "os/printers.hpp"

namespace zarnu::os {

namespace {

// Texts the panel shows for a spooler printer.
constexpr std::string_view kListUnreadable = "فهرست چاپگرها خوانده نشد";
constexpr std::string_view kNotStarted = "چاپ شروع نشد";
constexpr std::string_view kNotAllSent = "همهٔ رسید به چاپگر نرسید";
constexpr const char* kDocumentName = "Zarnu receipt";

std::string cannot_open(std::string_view printer) {
  return "چاپگر «" + std::string(printer) + "» باز نشد";
}

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct Dests {
  int count = 0;
  cups_dest_t* list = nullptr;
  Dests() = default;
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
  ~Dests() {
    if (list) cupsFreeDests(count, list);
  }
};

struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// Nobody can answer a password prompt from a print job; the default prompt
// would wait on a terminal.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// One private connection per call, so that jobs on different threads never
// share one and each is closed on every path.
Connection connect_to_spooler() {
  cupsSetPasswordCB2(no_password, nullptr);
  return Connection(
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
}

bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

}  // namespace

Result<SpoolerPrinters> list_spooler_printers() {
  SpoolerPrinters printers;
  // A spooler that is not running has no printers to offer.
  Connection http = connect_to_spooler();
  if (!http) return printers;

  Dests dests;
  dests.count = cupsGetDests2(http.get(), &dests.list);
  if (dests.count <= 0) {
    const ipp_status_t status = cupsLastError();
    // The spooler answered but refused or failed to give its list.
    if (failed(status) && status != IPP_STATUS_ERROR_NOT_FOUND &&
        status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      return std::unexpected(std::string(kListUnreadable));
    return printers;
  }

  // Saved option sets of a printer are listed beside it; they are no printers.
  for (int i = 0; i < dests.count; ++i) {
    const cups_dest_t& dest = dests.list[i];
    if (dest.instance) continue;
    printers.names.emplace_back(dest.name ? dest.name : "");
  }

  // Without a name the spooler gives the user's default printer, if any.
  if (Dest default_dest{cupsGetNamedDest(http.get(), nullptr, nullptr)}; default_dest && default_dest->name)
    printers.default_name = default_dest->name;
  return printers;
}

Status print_raw_to_spooler(std::string_view printer, std::span<const std::uint8_t> bytes) {
  const std::string name(printer);
  // An empty name would ask the spooler for the default printer instead.
  if (name.empty()) return std::unexpected(cannot_open(printer));
  Connection http = connect_to_spooler();
  if (!http) return std::unexpected(cannot_open(printer));
  Dest dest{cupsGetNamedDest(http.get(), name.c_str(), nullptr)};
  if (!dest) return std::unexpected(cannot_open(printer));

  const int job = cupsCreateJob(http.get(), dest->name, kDocumentName, 0, nullptr);
  if (job == 0) return std::unexpected(std::string(kNotStarted));
  if (cupsStartDocument(http.get(), dest->name, job, kDocumentName, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    // Leave no empty job waiting for its document.
    cupsCancelJob2(http.get(), dest->name, job, 0);
    return std::unexpected(std::string(kNotStarted));
  }

  const http_status_t written = cupsWriteRequestData(
      http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The spooler confirms the document only when it is finished; a refusal there
  // means the job did not arrive whole either.
  const ipp_status_t finished = cupsFinishDocument(http.get(), dest->name);
  if (written != HTTP_STATUS_CONTINUE || failed(finished)) return std::unexpected(std::string(kNotAllSent));
  return {};
}

}  // namespace zarnu::os
