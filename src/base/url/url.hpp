#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zarnu {

// A URL parsed by the WHATWG URL Standard's basic URL parser. Every component is
// kept in its serialised, percent-encoded form, so the accessors give what the
// standard's URL API gives (without the "?" and "#" delimiters).
//
// Limitation: domain names are only ASCII-lower-cased; a host that would need
// IDNA processing (a non-ASCII code point after percent-decoding) fails to parse.
class Url {
 public:
  // Lower-case, without the trailing ":" ("https", "zarnu-tiv").
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialised host ("example.com", "127.0.0.1", "[::1]", an opaque host as
  // written, or "" for an empty host); nothing when the URL has no host at all.
  const std::optional<std::string>& host() const { return host_; }
  // The host, or "" when there is none (the URL API's `hostname`).
  std::string hostname() const { return host_.value_or(std::string()); }
  // Nothing when absent or when it equals the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  // The host followed by ":" and the port when there is one (the URL API's `host`).
  std::string host_and_port() const;
  // "/a/b" for a hierarchical path, the text itself for an opaque path.
  std::string path() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::vector<std::string>& path_segments() const { return segments_; }
  // Without the leading "?"; nothing when the URL has no query (an empty query is "").
  const std::optional<std::string>& query() const { return query_; }
  // Without the leading "#"; nothing when the URL has no fragment.
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool is_special() const;
  // The ASCII serialisation of the URL's origin; "null" for an opaque origin.
  std::string origin() const;
  // The whole URL serialised.
  std::string href() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  friend class UrlParser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> segments_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` as a URL, relative to `base` when one is given. The error text
// says why the input is no URL.
Result<Url> url_parse(std::string_view input, const Url* base = nullptr);

// The URL's query without the "?", or nothing when it has none.
std::optional<std::string_view> url_query(const Url& url);

// One name-value pair of an application/x-www-form-urlencoded text, decoded:
// "+" read as a blank, percent escapes decoded, invalid UTF-8 replaced by U+FFFD.
struct QueryField {
  std::string name;
  std::string value;
  friend bool operator==(const QueryField&, const QueryField&) = default;
};

// Takes the next pair off the front of `rest` (which is shortened past it),
// skipping empty sequences between "&"; nothing once `rest` holds no more pairs.
std::optional<QueryField> next_query_field(std::string_view& rest);

// All pairs of an application/x-www-form-urlencoded text, in order.
std::vector<QueryField> form_urlencoded_parse(std::string_view input);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

// "ftp", "file", "http", "https", "ws" and "wss".
bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme ("http" 80, ...); nothing for the others.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace zarnu
