#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/url/url.hpp"

namespace zarnu {
namespace {

struct Case {
  const char* input;
  const char* base;  // nullptr: none
  const char* href;  // nullptr: the input is no URL
  const char* origin;
};

// Cases in the manner of the URL Standard's own test data.
const std::vector<Case> kCases = {
    {"http://example.com/", nullptr, "http://example.com/", "http://example.com"},
    {"HTTP://EXAMPLE.COM:80/a/../b/./c?x=1#y", nullptr, "http://example.com/b/c?x=1#y", "http://example.com"},
    {"https://user:pa ss@Example.com:443/p", nullptr, "https://user:pa%20ss@example.com/p", "https://example.com"},
    {"http://a@b@c/", nullptr, "http://a%40b@c/", "http://c"},
    {"http://:@host/", nullptr, "http://host/", "http://host"},
    {"http://[0:0:0:0:0:0:13.1.68.3]/", nullptr, "http://[::d01:4403]/", "http://[::d01:4403]"},
    {"http://[1:0::]:8080", nullptr, "http://[1::]:8080/", "http://[1::]:8080"},
    {"http://[1::2:0:0:3]/", nullptr, "http://[1::2:0:0:3]/", "http://[1::2:0:0:3]"},
    {"http://[1:2::3:4::5]/", nullptr, nullptr, nullptr},
    {"http://[::1/", nullptr, nullptr, nullptr},
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/", "http://127.0.0.1"},
    {"http://0300.0250.0.01/", nullptr, "http://192.168.0.1/", "http://192.168.0.1"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/", "http://255.255.255.255"},
    {"http://4294967296/", nullptr, nullptr, nullptr},
    {"http://192.168.0.257/", nullptr, nullptr, nullptr},
    {"http://192.168.257/", nullptr, "http://192.168.1.1/", "http://192.168.1.1"},
    {"http://1.2.3.4.5/", nullptr, nullptr, nullptr},
    {"http://foo.09/", nullptr, nullptr, nullptr},
    {"http://a%41.com/", nullptr, "http://aa.com/", "http://aa.com"},
    {"http://a b/", nullptr, nullptr, nullptr},
    {"http://ex%2Fample/", nullptr, nullptr, nullptr},
    {"http:/\\/\\example.com", nullptr, "http://example.com/", "http://example.com"},
    {"http://example.com:65536/", nullptr, nullptr, nullptr},
    {"http://example.com:8a/", nullptr, nullptr, nullptr},
    {"http://example.com:0080/", nullptr, "http://example.com/", "http://example.com"},
    {"ws://x:81", nullptr, "ws://x:81/", "ws://x:81"},
    {"http://x/%2e%2E/a/.%2e/b", nullptr, "http://x/b", "http://x"},
    {"http://x/a?b c'd#f g`h", nullptr, "http://x/a?b%20c%27d#f%20g%60h", "http://x"},
    {"sc://x/a?b c'd", nullptr, "sc://x/a?b%20c'd", "null"},
    {"http://x/\xC3\xA9{}", nullptr, "http://x/%C3%A9%7B%7D", "http://x"},
    {"  \t http://ex\nample.com/ \n ", nullptr, "http://example.com/", "http://example.com"},
    {"sc://Ex%41mple.COM:99/Path", nullptr, "sc://Ex%41mple.COM:99/Path", "null"},
    {"sc://ex ample/", nullptr, nullptr, nullptr},
    {"sc://", nullptr, "sc://", "null"},
    {"sc:/.//p", nullptr, "sc:/.//p", "null"},
    {"mailto:User@Example.COM", nullptr, "mailto:User@Example.COM", "null"},
    {"ZARNU-TIV://Call?number=1+2", nullptr, "zarnu-tiv://Call?number=1+2", "null"},
    {"file:///C|/x/../../..", nullptr, "file:///C:/", "null"},
    {"file://LOCALHOST/etc", nullptr, "file:///etc", "null"},
    {"blob:https://a.com:443/id", nullptr, "blob:https://a.com:443/id", "https://a.com"},
    {"relative", nullptr, nullptr, nullptr},
    {"http://", nullptr, nullptr, nullptr},
    {"http://user@/", nullptr, nullptr, nullptr},
    {"../c", "https://base.org/a/b", "https://base.org/c", "https://base.org"},
    {"?q", "https://base.org/a/b?old#f", "https://base.org/a/b?q", "https://base.org"},
    {"//other/x", "https://base.org/a", "https://other/x", "https://other"},
    {"\\x", "http://base.org/a/b", "http://base.org/x", "http://base.org"},
    {"x", "mailto:a@b", nullptr, nullptr},
    {"#x", "mailto:a@b", "mailto:a@b#x", "null"},
};

TEST(UrlParse, FollowsTheStandardsCases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.input) + (c.base ? std::string(" against ") + c.base : ""));
    std::optional<Url> base;
    if (c.base) base = url_parse(c.base).value();
    auto url = url_parse(c.input, base ? &*base : nullptr);
    if (!c.href) {
      EXPECT_FALSE(url.has_value()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(UrlParse, GivesEachComponent) {
  auto url = url_parse("HTTPS://us%65r:p%40ss@[::1]:8443/a/b%20c?x=1&y#top").value();
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "us%65r");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.host(), "[::1]");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.host_and_port(), "[::1]:8443");
  EXPECT_EQ(url.path(), "/a/b%20c");
  EXPECT_EQ(url.query(), "x=1&y");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_EQ(url_query(url), "x=1&y");

  auto opaque = url_parse("zarnu-tiv:call?phone=1").value();
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_EQ(opaque.host(), std::nullopt);
  EXPECT_EQ(opaque.path(), "call");

  // An empty query differs from none.
  EXPECT_EQ(url_parse("http://h/?").value().query(), "");
  EXPECT_EQ(url_query(url_parse("http://h/").value()), std::nullopt);
  EXPECT_EQ(url_parse("http://h/").value().fragment(), std::nullopt);
}

TEST(FormUrlencoded, DecodesPairsInOrder) {
  using F = QueryField;
  EXPECT_EQ(form_urlencoded_parse("phone=%2B98+912&number=1"),
            (std::vector<F>{{"phone", "+98 912"}, {"number", "1"}}));
  EXPECT_EQ(form_urlencoded_parse("&&a&=b&c=d=e&"), (std::vector<F>{{"a", ""}, {"", "b"}, {"c", "d=e"}}));
  EXPECT_EQ(form_urlencoded_parse("a%2=%zz&%41%2b=%E2%82%AC"), (std::vector<F>{{"a%2", "%zz"}, {"A+", "\xE2\x82\xAC"}}));
  // Bytes that are no UTF-8 become U+FFFD.
  EXPECT_EQ(form_urlencoded_parse("x=%FF%C3"), (std::vector<F>{{"x", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
  EXPECT_TRUE(form_urlencoded_parse("").empty());

  std::string_view rest = "a=1&&b=2";
  EXPECT_EQ(next_query_field(rest), (F{"a", "1"}));
  EXPECT_EQ(rest, "&b=2");
  EXPECT_EQ(next_query_field(rest), (F{"b", "2"}));
  EXPECT_EQ(next_query_field(rest), std::nullopt);
}

TEST(PercentDecode, LeavesBrokenEscapesAlone) {
  EXPECT_EQ(percent_decode("%41%4a%"), "AJ%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%g1+"), "%g1+");
}

}  // namespace
}  // namespace zarnu
