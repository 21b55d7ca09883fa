// HTTP GET with libcurl. Certificates are verified as curl does by default;
// nothing here turns that off.
#include <curl/curl.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <expected>
#include <memory>
#include <mutex>

#include "os/http_client.hpp"
#include "os/linux/atomic_replace.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/os_error.hpp"

namespace zarnu::os {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than one byte a second for a minute has stalled.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 60;
// The most redirect hops curl follows before it fails the request.
constexpr long kMaxRedirects = 10;

// call_once runs curl's global setup once per process, before the first handle from any thread.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { ::curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { ::curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { ::curl_slist_free_all(list); }
};

// An empty variable counts as unset, so CURL_CA_BUNDLE="" falls through to SSL_CERT_FILE.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// One request's handle and what it keeps alive while it runs.
class Transfer {
 public:
  explicit Transfer(const HttpGet& request) : url_(request.url) {
    ensure_curl();
    handle_.reset(::curl_easy_init());
    // Without a handle, every option is skipped and perform() later reports CURLE_FAILED_INIT.
    if (!handle_) return;
    CURL* h = handle_.get();
    // The same protocol list limits both the first URL and every redirect.
    const char* protocols = request.https_only ? "https" : "http,https";
    ::curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    ::curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    ::curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    ::curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    ::curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    ::curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    ::curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    // The single extra header line, held in a list owned by headers_ that curl reads during
    // perform.
    accept_ = "Accept: " + request.accept;
    headers_.reset(::curl_slist_append(nullptr, accept_.c_str()));
    ::curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    ::curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    ::curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    ::curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    ::curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    ::curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_);
    // Another trust store, named the way the system's tools take it.
    if (const char* bundle = environment("CURL_CA_BUNDLE"); bundle) {
      ::curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
    } else if (const char* file = environment("SSL_CERT_FILE"); file) {
      ::curl_easy_setopt(h, CURLOPT_CAINFO, file);
    }
    // SSL_CERT_DIR is applied whatever file was chosen above, so a file and a folder can both be
    // set.
    if (const char* folder = environment("SSL_CERT_DIR"); folder) ::curl_easy_setopt(h, CURLOPT_CAPATH, folder);
  }

  CURL* get() const { return handle_.get(); }

  // Runs the transfer; the status of the final answer, or the reason it failed.
  std::expected<long, CURLcode> perform() {
    if (!handle_) return std::unexpected(CURLE_FAILED_INIT);
    // The status is read even when curl fails, but it is returned only with CURLE_OK; after
    // redirects it is the final answer's code.
    const CURLcode code = ::curl_easy_perform(handle_.get());
    long status = 0;
    ::curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) return std::unexpected(code);
    return status;
  }

  std::string failure(CURLcode code) const {
    // Uses the detail curl wrote into error_ when there is any, else the generic text for the
    // code.
    return "request to " + url_ + " failed: " + (error_[0] ? std::string(error_) : ::curl_easy_strerror(code));
  }
  std::string too_large(std::uint64_t limit) const {
    return "the answer of " + url_ + " is larger than the limit of " + std::to_string(limit) + " bytes";
  }

  // Called from the write callback, this gives the status of the answer whose body is arriving at
  // that moment.
  long status_so_far() const {
    long status = 0;
    ::curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  std::string url_;
  std::string accept_;
  std::unique_ptr<CURL, EasyDeleter> handle_;
  std::unique_ptr<curl_slist, ListDeleter> headers_;
  char error_[CURL_ERROR_SIZE] = {};
};

bool is_success(long status) { return status >= 200 && status <= 299; }

struct TextSink {
  std::string body{};
  std::size_t limit = 0;
  bool over_limit = false;
};

// body never grows past limit, so limit minus size cannot underflow. Example: with limit 10 and 8
// bytes kept, a 3-byte chunk returns 0; that is short of the bytes given, so curl aborts the
// transfer and keeps none of the chunk.
std::size_t keep_text(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<TextSink*>(user);
  const std::size_t bytes = size * count;
  if (bytes > sink.limit - sink.body.size()) {
    sink.over_limit = true;
    return 0;  // ends the transfer
  }
  sink.body.append(data, bytes);
  return bytes;
}

struct FileSink {
  Transfer* transfer = nullptr;
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t limit = 0;
  bool over_limit = false;
  bool not_success = false;
  int write_error = 0;
};

// The status is checked first, so a non-2xx body is never written to the file or counted against
// the limit.
std::size_t keep_in_file(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<FileSink*>(user);
  const std::size_t bytes = size * count;
  // Only a successful answer's body is the package; for any other the status
  // says all, so the transfer ends here.
  if (!is_success(sink.transfer->status_so_far())) {
    sink.not_success = true;
    return 0;
  }
  if (bytes > sink.limit - sink.written) {
    sink.over_limit = true;
    return 0;
  }
  if (const int error = write_all_bytes(sink.fd, data, bytes); error != 0) {
    sink.write_error = error;
    return 0;
  }
  sink.written += bytes;
  return bytes;
}

}  // namespace

Result<HttpTextReply> http_get_text(const HttpGet& request, std::size_t max_body) {
  Transfer transfer(request);
  // MAXFILESIZE lets curl refuse early when the announced length is too large, and the callback
  // catches bodies with no announced length. Both cases end in too_large.
  TextSink sink{.limit = max_body};
  if (transfer.get()) {
    ::curl_easy_setopt(transfer.get(), CURLOPT_WRITEFUNCTION, &keep_text);
    ::curl_easy_setopt(transfer.get(), CURLOPT_WRITEDATA, &sink);
    ::curl_easy_setopt(transfer.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  }
  auto status = transfer.perform();
  if (!status) {
    if (sink.over_limit || status.error() == CURLE_FILESIZE_EXCEEDED)
      return std::unexpected(transfer.too_large(max_body));
    return std::unexpected(transfer.failure(status.error()));
  }
  return HttpTextReply{*status, std::move(sink.body)};
}

Result<long> http_get_to_file(const HttpGet& request, const std::filesystem::path& file, std::uint64_t max_bytes) {
  // The file is created with mode 0600 and truncated before the request; on any failure it is left
  // as it is, empty or partly written.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(os_error_text(errno));
  Transfer transfer(request);
  // The sink holds the transfer so that the callback can ask for the status while the body
  // arrives.
  FileSink sink{.transfer = &transfer, .fd = fd.get(), .limit = max_bytes};
  if (transfer.get()) {
    ::curl_easy_setopt(transfer.get(), CURLOPT_WRITEFUNCTION, &keep_in_file);
    ::curl_easy_setopt(transfer.get(), CURLOPT_WRITEDATA, &sink);
  }
  auto status = transfer.perform();
  if (!status) {
    // A non-2xx answer counts as a result rather than an error: the caller gets its status and the
    // file stays empty.
    if (sink.not_success) return transfer.status_so_far();
    if (sink.over_limit) return std::unexpected(transfer.too_large(max_bytes));
    if (sink.write_error != 0) return std::unexpected(os_error_text(sink.write_error));
    return std::unexpected(transfer.failure(status.error()));
  }
  // No callback runs for an empty body, so a non-2xx answer without a body also returns its status
  // here.
  return *status;
}

}  // namespace zarnu::os
