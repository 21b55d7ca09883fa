/*
 * Compiles URL pattern text into eight component patterns and matches URLs against them. compile
 * splits scheme, userinfo, host, port, path, search and hash by hand, and fills absent components
 * with "*" or "". It rejects syntax beyond literal text and "*", and puts fully literal origins
 * into parsed form through url_parse. matches compares each component with wildcard_match and
 * needs all eight to match.
 */
#include "acl/url_pattern.hpp"

#include <algorithm>
#include <optional>

namespace zarnu {
namespace {

// Only ASCII letters change; other bytes, UTF-8 included, are left as they are.
void ascii_lower(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
}

// Characters that open named groups, regular expressions or modifiers in the
// pattern syntax. None of our patterns uses them, and reading them as literals
// would silently change what a pattern admits.
std::optional<std::string> unsupported_syntax(std::string_view component, bool colon_allowed) {
  for (std::size_t i = 0; i < component.size(); ++i) {
    char c = component[i];
    // "+" or "?" counts as a modifier only right after "*"; a "?" elsewhere passes as a literal.
    bool modifier = (c == '+' || c == '?') && i > 0 && component[i - 1] == '*';
    if (c == '(' || c == ')' || c == '{' || c == '}' || c == '\\' || modifier ||
        (c == ':' && !colon_allowed)) {
      return "unsupported pattern syntax '" + std::string(1, c) + "' in \"" +
             std::string(component) + "\"";
    }
  }
  return std::nullopt;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view value) {
  std::size_t p = 0;
  std::size_t v = 0;
  std::optional<std::size_t> star;  // position after the last "*" seen
  std::size_t star_value = 0;       // where that "*" began consuming
  // On a mismatch the latest star takes one more value character and matching resumes just after
  // it. Example: "a*c" against "abc": "a" matches, the star records v=1, "c" fails on "b", the
  // star moves on to v=2, and "c" matches.
  while (v < value.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_value = v;
    } else if (p < pattern.size() && pattern[p] == value[v]) {
      ++p;
      ++v;
    } else if (star) {
      p = *star;
      v = ++star_value;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
  UrlPattern result;
  result.text_ = std::string(text);
  auto& parts = result.parts_;

  auto scheme_end = text.find("://");
  // scheme_end == 0 rejects text such as "://host".
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return std::unexpected("URL pattern \"" + std::string(text) + "\" has no scheme and host");
  }
  parts[Protocol] = std::string(text.substr(0, scheme_end));
  ascii_lower(parts[Protocol]);
  std::string_view rest = text.substr(scheme_end + 3);

  // The authority ends at the first "/", "?" or "#", or at the end of the text.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  rest.remove_prefix(authority.size());
  std::optional<std::string> username;
  std::optional<std::string> password;
  // rfind makes the last "@" the separator; the password is whatever follows the first ":" of the
  // userinfo.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    auto colon = userinfo.find(':');
    username = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) password = std::string(userinfo.substr(colon + 1));
  }
  std::string_view host = authority;
  std::optional<std::string> port;
  // For a bracketed IPv6 host the port colon is searched after "]", so colons inside the address
  // are not read as a port.
  std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
  if (host_end == std::string_view::npos) {
    return std::unexpected("URL pattern \"" + std::string(text) + "\" has an unclosed IPv6 host");
  }
  if (auto colon = authority.find(':', host_end); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = std::string(authority.substr(colon + 1));
  }
  if (host.empty()) {
    return std::unexpected("URL pattern \"" + std::string(text) + "\" has no host");
  }

  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  rest.remove_prefix(path.size());
  std::string_view search;
  std::string_view hash;
  if (rest.starts_with('?')) {
    rest.remove_prefix(1);
    search = rest.substr(0, rest.find('#'));
    rest.remove_prefix(search.size());
  }
  if (rest.starts_with('#')) hash = rest.substr(1);

  parts[Username] = username.value_or("*");
  parts[Password] = password.value_or("*");
  parts[Hostname] = std::string(host);
  // A missing port is the empty string, which matches only a URL whose port() is empty.
  parts[Port] = port.value_or("");
  parts[Pathname] = (path.empty() || path == "/") ? "*" : std::string(path);
  parts[Search] = search.empty() ? "*" : std::string(search);
  parts[Hash] = hash.empty() ? "*" : std::string(hash);

  for (int c = Protocol; c < kCount; ++c) {
    // The colon allowance is tied to the hostname that starts with "[", and no other component
    // gets it.
    if (auto bad = unsupported_syntax(parts[c], c == Hostname && host.starts_with('['))) {
      return std::unexpected(*bad);
    }
  }

  // Literal scheme, host and port are put in the form a parsed URL gives them
  // (lower case, the scheme's default port dropped), so that equal origins
  // compare equal.
  if (parts[Protocol].find('*') == std::string::npos &&
      parts[Hostname].find('*') == std::string::npos &&
      parts[Port].find('*') == std::string::npos) {
    // The origin is rebuilt with a trailing "/" so url_parse accepts it as a full URL.
    std::string origin = parts[Protocol] + "://" + parts[Hostname];
    if (!parts[Port].empty()) origin += ":" + parts[Port];
    auto parsed = url_parse(origin + "/");
    if (!parsed) {
      return std::unexpected("URL pattern \"" + std::string(text) + "\": " + parsed.error());
    }
    parts[Hostname] = parsed->hostname();
    parts[Port] = parsed->port() ? std::to_string(*parsed->port()) : "";
  } else {
    // With a "*" anywhere in the origin, parsing is skipped and only the host is lowered; the
    // scheme was lowered when it was split off.
    ascii_lower(parts[Hostname]);
  }
  return result;
}

bool UrlPattern::matches(const Url& url) const {
  // A URL without a port is compared as "", so a pattern with a literal port never matches it.
  const std::string port = url.port() ? std::to_string(*url.port()) : std::string();
  return wildcard_match(parts_[Protocol], url.scheme()) &&
         wildcard_match(parts_[Username], url.username()) &&
         wildcard_match(parts_[Password], url.password()) &&
         wildcard_match(parts_[Hostname], url.hostname()) &&
         wildcard_match(parts_[Port], port) &&
         wildcard_match(parts_[Pathname], url.path()) &&
         wildcard_match(parts_[Search], url.query().value_or("")) &&
         wildcard_match(parts_[Hash], url.fragment().value_or(""));
}

bool UrlPattern::matches(std::string_view url) const {
  // Text that does not parse is refused rather than compared component by component.
  auto parsed = url_parse(url);
  return parsed && matches(*parsed);
}

}  // namespace zarnu
