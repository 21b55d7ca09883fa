/*
 * Tests UrlPattern::compile and matches, the wildcard_match helper, and label_glob_match for
 * window labels. compile turns a pattern text into eight components, from protocol to hash. It
 * fills missing parts with "*", lowercases the host and drops a default port, and matches then
 * admits or refuses a URL against them. Pattern syntax outside the supported subset fails at
 * compile time rather than being taken literally.
 */
#include <gtest/gtest.h>

#include "acl/label_glob.hpp"
#include "acl/url_pattern.hpp"

namespace zarnu {
namespace {

TEST(UrlPattern, AnOriginFollowedByStarAdmitsEveryPageOfThatSchemeAndHost) {
  auto pattern = UrlPattern::compile("https://panel.example.com/*");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  struct Case {
    const char* url;
    bool admitted;
  };
  // Host and scheme compare without regard to case, an explicit :443 equals the default port and
  // user info is ignored. A different scheme or port, a subdomain, a host with a suffix, a host
  // placed after "@", and texts that do not parse are refused.
  const Case cases[] = {
      {"https://panel.example.com", true},
      {"https://panel.example.com/", true},
      {"https://panel.example.com/a/b/c?x=1&y=2#frag", true},
      {"https://PANEL.Example.COM/orders", true},
      {"https://panel.example.com:443/", true},
      {"https://user:pw@panel.example.com/", true},
      {"http://panel.example.com/", false},
      {"wss://panel.example.com/", false},
      {"https://panel.example.com:8443/", false},
      {"https://shop.panel.example.com/", false},
      {"https://panel.example.com.evil.net/", false},
      {"https://panel.example.com@evil.net/", false},
      {"https://example.com/", false},
      {"https://panel.example.co/", false},
      {"about:blank", false},
      {"not a url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern->matches(std::string_view(c.url)), c.admitted) << c.url;
}

TEST(UrlPattern, CompileRulesFillMissingParts) {
  struct Case {
    const char* text;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  const Case cases[] = {
      {"https://panel.example.com/*", "panel.example.com", "", "/*", "*", "*"},
      {"https://panel.example.com", "panel.example.com", "", "*", "*", "*"},
      {"https://panel.example.com/", "panel.example.com", "", "*", "*", "*"},
      {"https://panel.example.com/*?#", "panel.example.com", "", "/*", "*", "*"},
      {"https://Panel.Example.com:443/*", "panel.example.com", "", "/*", "*", "*"},
      {"http://localhost:3000/*", "localhost", "3000", "/*", "*", "*"},
      {"https://h.example/app/*?a=1#top", "h.example", "", "/app/*", "a=1", "top"},
      {"https://[::1]:8443/*", "[::1]", "8443", "/*", "*", "*"},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::compile(c.text);
    ASSERT_TRUE(pattern.has_value()) << c.text << ": " << pattern.error();
    // c.text[4] is the fifth character, which is 's' only for https texts.
    EXPECT_EQ(pattern->component(UrlPattern::Protocol), c.text[4] == 's' ? "https" : "http");
    // User and password are never given in these texts, so both always fill to "*".
    EXPECT_EQ(pattern->component(UrlPattern::Username), "*");
    EXPECT_EQ(pattern->component(UrlPattern::Password), "*");
    EXPECT_EQ(pattern->component(UrlPattern::Hostname), c.hostname) << c.text;
    EXPECT_EQ(pattern->component(UrlPattern::Port), c.port) << c.text;
    EXPECT_EQ(pattern->component(UrlPattern::Pathname), c.pathname) << c.text;
    EXPECT_EQ(pattern->component(UrlPattern::Search), c.search) << c.text;
    EXPECT_EQ(pattern->component(UrlPattern::Hash), c.hash) << c.text;
  }
}

TEST(UrlPattern, APathPatternLimitsThePages) {
  auto pattern = UrlPattern::compile("https://h.example/app/*");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(pattern->matches(std::string_view("https://h.example/app/x?y#z")));
  EXPECT_TRUE(pattern->matches(std::string_view("https://h.example/app/")));
  EXPECT_FALSE(pattern->matches(std::string_view("https://h.example/app")));
  EXPECT_FALSE(pattern->matches(std::string_view("https://h.example/other/app/x")));
  // Dot segments are resolved before matching, so "/x/../app/y" is taken as "/app/y".
  EXPECT_TRUE(pattern->matches(std::string_view("https://h.example/x/../app/y")));
}

TEST(UrlPattern, SyntaxWeDoNotSupportIsRejected) {
  // Rejects named groups, regex groups, braces and modifiers. Also rejects a missing or empty
  // scheme, an empty host, an unclosed IPv6 bracket and a port above 65535.
  for (const char* text : {"https://h.example/:id", "https://h.example/(a|b)",
                           "https://h.example/{x}", "https://h.example/*+", "panel.example.com/*",
                           "://h.example/*", "https:///*", "https://[::1/*",
                           "https://h.example:99999/*"}) {
    EXPECT_FALSE(UrlPattern::compile(text).has_value()) << text;
  }
}

TEST(UrlPattern, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* value;
    bool matched;
  };
  // "*" matches any run including the empty one, so "a**b" matches "ab"; an empty pattern matches
  // only empty text; letters compare by case.
  const Case cases[] = {
      {"*", "", true},          {"*", "anything", true},  {"", "", true},
      {"", "x", false},         {"/*", "/", true},        {"/*", "", false},
      {"a*c", "abbbc", true},   {"a*c", "abbbd", false},  {"*.example", "x.example", true},
      {"*.example", "example", false}, {"a**b", "ab", true}, {"*a*a*", "banana", true},
      {"abc", "ABC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.value), c.matched) << c.pattern << " ~ " << c.value;
  }
}

TEST(LabelGlob, MatchesWindowLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matched;
  };
  // "?" takes exactly one character, brackets take a set with "!" negation and ranges, and a
  // backslash escapes; a lone "[" is literal, and labels compare by case.
  const Case cases[] = {
      {"main", "main", true},         {"main", "Main", false},      {"main", "main2", false},
      {"main", "mai", false},         {"main", "", false},          {"display", "display", true},
      {"*", "", true},                {"*", "anything", true},      {"disp*", "display", true},
      {"disp*", "dis", false},        {"?ain", "main", true},       {"?ain", "ain", false},
      {"[md]ain", "dain", true},      {"[!m]ain", "main", false},   {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},        {"[x", "[x", true},           {"\\*", "*", true},
      {"\\*", "a", false},            {"*-[0-9]", "panel-3", true}, {"*-[0-9]", "panel-", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_glob_match(c.pattern, c.label), c.matched) << c.pattern << " ~ " << c.label;
  }
}

}  // namespace
}  // namespace zarnu
