/*
 * Turns a string, optionally resolved against a base Url, into a Url in one pass of the URL
 * Standard's state machine over the preprocessed input. UrlParser holds the input, the base and
 * the Url under construction. run walks every byte and then takes one more end-of-input step; each
 * state either consumes the byte or hands it to another state by stepping the position back. Host
 * text goes to parse_host, while userinfo, path, query and fragment bytes are percent-encoded with
 * the set each part needs. url_parse makes one parser per call and returns either the Url or an
 * "invalid URL: ..." message.
 */
#include <cstdint>

#include "base/url/percent_encoding.hpp"
#include "base/url/url.hpp"
#include "base/url/url_host.hpp"

namespace zarnu {

using url_detail::EncodeSet;
using url_detail::percent_encode_into;

// The basic URL parser of the URL Standard, without a state override (this
// program never sets a single component of an existing URL).
class UrlParser {
 public:
  // The input is cleaned once here, so run and at only ever see preprocessed bytes; base may be
  // null when only absolute input is accepted.
  UrlParser(std::string_view input, const Url* base) : base_(base) { input_ = preprocess(input); }

  Result<Url> run();

 private:
  enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
    RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port,
    File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment
  };
  // Returned by at outside the input; bytes are read as unsigned char, so no real byte can equal
  // it.
  static constexpr int kEof = -1;

  static std::string preprocess(std::string_view input);
  // Reading index n, one past the end, yields kEof; run relies on this for its final step, which
  // flushes the pending buffer.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
                                                                  : kEof;
  }
  // Gives an empty view instead of an out-of-range substr when i is at or past the end, as happens
  // at the end-of-input step.
  std::string_view remaining_from(std::ptrdiff_t i) const {
    auto start = static_cast<std::size_t>(i);
    return start >= input_.size() ? std::string_view() : std::string_view(input_).substr(start);
  }
  bool special() const { return is_special_scheme(url_.scheme_); }
  void shorten_path();
  // Used when a relative reference keeps the base's authority; base_ must be non-null here.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  std::string input_;
  // May be null. The Relative and RelativeSlash states dereference it unchecked; they are reached
  // only from NoScheme, which fails without a base, or from SpecialRelativeOrAuthority, which is
  // entered only when a base shares the scheme.
  const Url* base_;
  Url url_;
};

namespace {

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Only ASCII 'A' to 'Z' are lowered; every other byte passes through unchanged.
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }
// "C:" alone, or "C:" followed by '/', '\\', '?' or '#', counts as a drive; "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
// "%2E" and "%2e" both match, because the comparison lowers ASCII letters.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

std::unexpected<std::string> failure(std::string_view why) { return std::unexpected("invalid URL: " + std::string(why)); }

}  // namespace

std::string UrlParser::preprocess(std::string_view input) {
  const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

void UrlParser::shorten_path() {
  auto& path = url_.segments_;
  // A file URL whose only segment is a drive such as "C:" keeps it, so ".." cannot climb above the
  // drive; an empty path stays empty.
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

Result<Url> UrlParser::run() {
  State state = State::SchemeStart;
  std::string buffer;
  // State shared by Authority and Host: whether an '@' has closed the userinfo, whether the host
  // is inside IPv6 brackets, and whether a ':' has split the username from the password.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto n = static_cast<std::ptrdiff_t>(input_.size());

  // The loop runs up to p == n, so the last step sees kEof. A state that does --p makes the next
  // iteration re-read the same byte in its new state.
  for (std::ptrdiff_t p = 0; p <= n; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
        } else if (c == ':') {
          url_.scheme_ = std::move(buffer);
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::File;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // Example: "mailto:a" has no slash after the colon, so everything up to '?' or '#'
            // becomes an opaque path.
            url_.opaque_path_ = std::string();
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // The text was not a scheme after all, as when "a b:" hits the space; -1 makes the
          // loop's increment restart at 0 in NoScheme, with an empty buffer.
          p = -1;
        }
        break;

      case State::NoScheme:
        // A base with an opaque path admits only a fragment-only reference, such as "#x" against
        // "mailto:a".
        if (!base_ || (base_->has_opaque_path() && c != '#')) return failure("relative URL without a base");
        if (base_->has_opaque_path() && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = base_->opaque_path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::Fragment;
        } else if (base_->scheme_ != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        url_.scheme_ = base_->scheme_;
        if (c == '/' || (special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_authority_from_base();
          url_.segments_ = base_->segments_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          // A single slash, as in "/x", keeps the base's authority but not its path, so the path
          // starts out empty.
          copy_authority_from_base();
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // The two slashes are skipped if present, but the parser proceeds to the authority even
        // without them, as for "http:a".
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        state = State::SpecialAuthorityIgnoreSlashes;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // A second '@' makes the earlier one part of the userinfo. For "a@b@c", the username
          // gets "a" and then "%40b", and "c" is left for the host.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' splits the username from the password; later colons are encoded
            // into the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? url_.password_ : url_.username_, std::string_view(&b, 1),
                                EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return failure("missing host");
          // The collected bytes are the host. The position moves back by the buffer's length plus
          // one, so Host re-reads them from the start: "a:1/" rewinds 3+1 positions to 'a'.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
        // Colons inside brackets belong to an IPv6 address, so "[::1]:80" splits only at the colon
        // after ']'.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return failure("missing host");
          // The host is parsed as opaque exactly when the scheme is not special.
          auto host = url_detail::parse_host(buffer, !special());
          if (!host) return failure(host.error());
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p;
          // Only special schemes reject an empty host here; for other schemes the empty buffer is
          // handed to parse_host.
          if (special() && buffer.empty()) return failure("missing host");
          auto host = url_detail::parse_host(buffer, !special());
          if (!host) return failure(host.error());
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer.empty()) {
            // The value is checked after every digit, so "65536" fails at its fifth digit and a
            // long run of digits cannot overflow the 32-bit value.
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return failure("invalid port number");
            }
            auto fallback = default_port(url_.scheme_);
            // A port equal to default_port's value for the scheme is stored as no port at all.
            if (fallback && *fallback == port) {
              url_.port_.reset();
            } else {
              url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          // Any other byte, as in ":8a", makes the port invalid.
          return failure("invalid port number");
        }
        break;

      case State::File:
        url_.scheme_ = "file";
        url_.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.segments_ = base_->segments_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // A reference that starts with a drive, as "C:/x", discards the base's whole path
            // instead of only its last segment.
            if (!starts_with_windows_drive_letter(remaining_from(p))) {
              shorten_path();
            } else {
              url_.segments_.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(remaining_from(p)) && !base_->segments_.empty() &&
                is_normalized_windows_drive_letter(base_->segments_[0])) {
              url_.segments_.push_back(base_->segments_[0]);
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept: it is the first path segment, not a host.
            state = State::Path;
          } else if (buffer.empty()) {
            url_.host_ = std::string();
            state = State::PathStart;
          } else {
            auto host = url_detail::parse_host(buffer, false);
            if (!host) return failure(host.error());
            // The host "localhost" is stored as an empty host.
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        // For special schemes a leading '/' or '\\' is consumed here; any other byte starts the
        // first segment directly.
        if (special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          // "/a/b/../c": the ".." followed by '/' drops "b" and adds nothing, giving [a, c].
          // "/a/.." at the end drops "a" and adds an empty segment, which leaves a trailing slash;
          // "." works the same way without the drop.
          if (is_double_dot(buffer)) {
            shorten_path();
            if (!slash) url_.segments_.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url_.segments_.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // A leading drive written "C|" in a file URL is stored as "C:".
            if (url_.scheme_ == "file" && url_.segments_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url_.segments_.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          }
        } else {
          char b = static_cast<char>(c);
          percent_encode_into(buffer, std::string_view(&b, 1), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url_.query_ = std::string();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          char b = static_cast<char>(c);
          // Opaque paths are encoded only with the C0 control set; every other byte is kept as
          // written.
          percent_encode_into(*url_.opaque_path_, std::string_view(&b, 1), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#' || c == kEof) {
          // The whole query is encoded at once when it ends, with a different set for special
          // schemes.
          percent_encode_into(*url_.query_, buffer, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Fragment:
        // The fragment runs to the end of input; a further '#' is just encoded data.
        if (c != kEof) {
          char b = static_cast<char>(c);
          percent_encode_into(*url_.fragment_, std::string_view(&b, 1), EncodeSet::Fragment);
        }
        break;
    }
  }
  // url_ is moved out, so each parser yields a single result.
  return std::move(url_);
}

Result<Url> url_parse(std::string_view input, const Url* base) {
  return UrlParser(input, base).run();
}

}  // namespace zarnu
