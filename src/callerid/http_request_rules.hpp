#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarnu {

// What the loopback endpoint reads from a request, apart from the HTTP
// machinery: the caller's number, and whether the request comes from software
// on this computer rather than from a web page that the user has open.

// One header field as received.
struct HttpField {
  std::string_view name;
  std::string_view value;
};

// The caller's number in a request target ("/call?phone=..."), normalised:
// the first query pair named exactly "phone" or "number" gives it, and a
// value without a number gives nothing. Nothing also when the target does not
// parse as a URL.
std::optional<std::string> number_from_request_target(std::string_view target);

// False for what a browser sends on a page's behalf: an Origin field, a
// Sec-Fetch-Site other than "none", or a Host other than 127.0.0.1, localhost
// or [::1], with or without a port (a page of another site, or a site's name
// that was made to resolve to this computer). Software that calls the
// endpoint itself sends none of these.
bool sent_by_local_software(std::span<const HttpField> fields);

}  // namespace zarnu
