/*
 * Serialises a parsed Url back into the text forms of the URL API and answers questions about
 * schemes. href assembles scheme, credentials, host_and_port, path, query and fragment in that
 * order. origin uses host_and_port for tuple origins and reparses the path of "blob" URLs.
 */
#include "base/url/url.hpp"

namespace zarnu {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // "file" is special but has no default port, so like the non-special schemes it gets nothing.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::host_and_port() const {
  std::string out = hostname();
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::path() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  // Each segment is preceded by "/", so ["a", ""] gives "/a/" and no segments give "".
  for (const auto& segment : segments_) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    // Credentials are written only when one of them is non-empty; an empty username with a
    // password gives ":pw@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host_and_port();
  } else if (!opaque_path_ && segments_.size() > 1 && segments_[0].empty()) {
    // Keeps a path that begins with "//" from reading back as an authority.
    out += "/.";
  }
  out += path();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = url_parse(path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    return scheme_ + "://" + host_and_port();
  }
  return "null";
}

std::optional<std::string_view> url_query(const Url& url) {
  if (!url.query()) return std::nullopt;
  // The view points into the Url's own query string, so it is valid only while that Url is alive
  // and unchanged.
  return std::string_view(*url.query());
}

}  // namespace zarnu
