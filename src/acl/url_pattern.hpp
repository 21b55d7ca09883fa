#pragma once
// A matcher for the URL patterns of the permission table. It follows the URL
// Pattern standard's component model (protocol, username, password, hostname,
// port, pathname, search, hash), where each component is literal text with "*"
// standing for any run of characters. Named groups, regular-expression groups
// and modifiers are not needed by any pattern we ship, so compiling one fails.
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url/url.hpp"

namespace zarnu {

class UrlPattern {
 public:
  enum Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash, kCount };

  // Compiles a pattern text such as "https://panel.example/*". A missing or
  // empty search or hash counts as "*", and so does a missing, empty or "/"
  // path. A missing username or password counts as "*"; a missing port (or
  // the scheme's default port) admits only URLs on the default port.
  static Result<UrlPattern> compile(std::string_view text);

  bool matches(const Url& url) const;
  // False when `url` does not parse.
  bool matches(std::string_view url) const;

  const std::string& text() const { return text_; }
  const std::string& component(Component which) const { return parts_[which]; }

 private:
  std::string text_;
  std::array<std::string, kCount> parts_;
};

// Matches `value` against a component pattern in which "*" stands for any run
// of characters (the empty run included) and every other character for itself.
bool wildcard_match(std::string_view pattern, std::string_view value);

}  // namespace zarnu
