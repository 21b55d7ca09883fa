#pragma once
// HTTP GET over the network for the updater. TLS is always verified against
// the system's trust store; the usual variables (CURL_CA_BUNDLE, SSL_CERT_FILE,
// SSL_CERT_DIR) name another one, as they do for the system's tools.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace zarnu::os {

struct HttpGet {
  std::string url;
  std::string accept;      // the Accept header
  std::string user_agent;
  // Refuses plain http, for the URL and every redirect; otherwise redirects
  // may lead to http or https only.
  bool https_only = false;
};

struct HttpTextReply {
  long status = 0;
  std::string body;
};

// The status and body of the final answer after redirects. A body longer
// than `max_body` bytes fails the request. The error names the URL and what
// went wrong (no connection, a refused certificate, ...).
Result<HttpTextReply> http_get_text(const HttpGet& request, std::size_t max_body);

// Streams the body of a 2xx answer into `file` (created or truncated) and
// returns the status; the body of any other status is dropped and only the
// status returned. A body of more than `max_bytes` bytes fails with a text
// that names the limit.
Result<long> http_get_to_file(const HttpGet& request, const std::filesystem::path& file, std::uint64_t max_bytes);

}  // namespace zarnu::os
