// Compares our URL parser with node's built-in WHATWG URL on inputs that probe
// every parser state. Skipped where node is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/url/url.hpp"

namespace zarnu {
namespace {

// One case; an empty base means the input is parsed alone on both sides, since the node script
// treats an empty base as absent.
struct Input {
  std::string input;
  std::string base;  // empty: none
};

// Each case's result is compared by index with the node script's array, which has one entry per
// case in the same order.
const std::vector<Input> kInputs = {
    {"http://example.com/", ""},
    {"HTTP://EXAMPLE.COM:80/a/../b/./c?x=1#y", ""},
    {"https://user:pa ss@Example.com:443/p?q#f", ""},
    {"http://a:b@c:29/d", ""},
    {"http://@host/", ""},
    {"http://:@host/", ""},
    {"http://a@b@c/", ""},
    {"http://us:er:pa@ss@host/", ""},
    {"http://[1:0::]", ""},
    {"http://[::1]:8080/", ""},
    {"http://[0:0:0:0:0:0:13.1.68.3]/", ""},
    {"http://[1:2:3:4:5:6:7:8]/", ""},
    {"http://[1::2:0:0:3]/", ""},
    {"http://[1:0:0:2::3:0]/", ""},
    {"http://[::ffff:192.168.0.1]/", ""},
    {"http://[::ffff:192.168.0.01]/", ""},
    {"http://[1:2::3:4::5]/", ""},
    {"http://[1:2:3:4:5:6:7:8:9]/", ""},
    {"http://[::1/", ""},
    {"http://[:1]/", ""},
    {"http://[1:]/", ""},
    {"http://[A:B:C:D::]/", ""},
    {"http://192.168.0.257/", ""},
    {"http://0x7f.1/", ""},
    {"http://4294967295/", ""},
    {"http://4294967296/", ""},
    {"http://1.2.3.4.5/", ""},
    {"http://1.2.3.4./", ""},
    {"http://1.2.3.4../", ""},
    {"http://08/", ""},
    {"http://0x/", ""},
    {"http://0300.0250.0.01/", ""},
    {"http://999999999999999999999/", ""},
    {"http://foo.09/", ""},
    {"http://foo.0x/", ""},
    {"http://foo.0x1g/", ""},
    {"http://1.2.3.09/", ""},
    {"http://a%41.com/", ""},
    {"http://a b/", ""},
    {"http://a%25b/", ""},
    {"http://a%2/", ""},
    {"http://ex%2Fample/", ""},
    {"http://ex%00ample/", ""},
    {"http://a^b/", ""},
    {"http://a|b/", ""},
    {"http://a<b/", ""},
    {"http://%30%78%37%66.1/", ""},
    {"http:/\\/\\example.com", ""},
    {"http:example.com/", ""},
    {"http://example.com:65535/", ""},
    {"http://example.com:65536/", ""},
    {"http://example.com:99999999999999999/", ""},
    {"http://example.com:8a/", ""},
    {"http://example.com:/", ""},
    {"http://example.com:0080/", ""},
    {"http://:80/", ""},
    {"https://x:443", ""},
    {"ws://x:80/", ""},
    {"wss://x:443/", ""},
    {"ftp://x:21/", ""},
    {"http://x/%2e%2E/a/.%2e/b", ""},
    {"http://x/a/b/../../..", ""},
    {"http://x/a/b/..", ""},
    {"http://x/a/b/.", ""},
    {"http://x/a\\b\\..\\c", ""},
    {"http://x/a?b c'd\"e#f g`h", ""},
    {"http://x/a?%zz%41", ""},
    {"sc://x/a?b c'd#f", ""},
    {"http://x/\xC3\xA9?\xC3\xA9#\xC3\xA9", ""},
    {"http://x/{}|^`<>", ""},
    {"http://x/#a<b>c`d\"e f", ""},
    {"http://x/p;q=r/s,t!u~v*w", ""},
    {"  \t http://ex\nample.com/ \n ", ""},
    {"http://x/\x01\x7f", ""},
    {"sc://Ex%41mple.COM:99/Path", ""},
    {"sc://ex ample/", ""},
    {"sc://ex%20ample/", ""},
    {"sc://[::1]/", ""},
    {"sc://a:b@c:1/d\\e", ""},
    {"sc://\xC3\xA9/", ""},
    {"sc://", ""},
    {"sc:", ""},
    {"sc:/a/../b", ""},
    {"sc:/.//p", ""},
    {"sc:/..//p", ""},
    {"sc://h/..//p", ""},
    {"sc://h:/", ""},
    {"sc://h:80/", ""},
    {"sc:\\x", ""},
    {"mailto:User@Example.COM", ""},
    {"data:text/plain,hi there?x#y", ""},
    {"data:a b", ""},
    {"javascript:alert(1)", ""},
    {"a+b-c.d:x", ""},
    {"1a:x", ""},
    {"zarnu-tiv://call?phone=%2B989121234567", ""},
    {"zarnu-tiv://call/09121234567/", ""},
    {"ZARNU-TIV://Call?number=1+2", ""},
    {"zarnu-tiv:call", ""},
    {"file:///C:/a/../..", ""},
    {"file://localhost/etc/x", ""},
    {"file://LOCALHOST/etc/x", ""},
    {"file://host/share", ""},
    {"file:c:\\a\\b", ""},
    {"file:/C|/x", ""},
    {"file:///C|/x/../../..", ""},
    {"file:..", ""},
    {"file://C:/x", ""},
    {"file:?q", ""},
    {"blob:https://a.com:443/uuid", ""},
    {"blob:http://a.com:8080/uuid", ""},
    {"blob:foo://x/y", ""},
    {"blob:", ""},
    {"https://a.com/call?phone=+989121234567&number=1", ""},
    {"//example.com/x", "https://base.org/a/b"},
    {"?q", "https://base.org/a/b?old#f"},
    {"#frag", "https://base.org/a/b?old"},
    {"../c", "https://base.org/a/b"},
    {"../../../c", "https://base.org/a/b"},
    {"./", "https://base.org/a/b"},
    {"/abs", "https://u:p@base.org:8080/a/b"},
    {"", "https://base.org/a/b?q#f"},
    {"\\x\\y", "http://base.org/a/b"},
    {"http:x", "http://base.org/a/b"},
    {"https:x", "http://base.org/a/b"},
    {"http:/x", "http://base.org/a/b"},
    {"x", "mailto:a@b"},
    {"#x", "mailto:a@b"},
    {"x", "sc://h/a/b"},
    {"//h2", "sc://h/a/b"},
    {"C|/x", "file:///D:/y"},
    {"/x", "file:///D:/y"},
    {"x", "file://host/a/b"},
    {"//", "file:///a"},
    {"relative", ""},
    {"http:", ""},
    {"http://", ""},
    {"http://user@/", ""},
    {"http://user:pass@/", ""},
    {"non-special://user@/", ""},
    {"", ""},
};

// The node side: one JSON line per input, null where it does not parse.
constexpr const char* kNodeScript = R"JS(
const fs = require('fs');
const inputs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = inputs.map(([input, base]) => {
  try {
    const u = base ? new URL(input, base) : new URL(input);
    return {href: u.href, protocol: u.protocol, username: u.username, password: u.password,
            hostname: u.hostname, port: u.port, pathname: u.pathname, search: u.search,
            hash: u.hash, origin: u.origin};
  } catch (e) { return null; }
});
process.stdout.write(JSON.stringify(out));
)JS";

// Reports our parse of one case in the shape the node script prints: the same ten fields, with a
// missing query, fragment or port given as an empty string, as node's URL does.
Json ours(const Input& in) {
  std::optional<Url> base;
  if (!in.base.empty()) {
    auto parsed = url_parse(in.base);
    // A string can never equal node's object or null, so a base our parser rejects fails the case.
    if (!parsed) return "bad base";
    base = *parsed;
  }
  // The base goes by pointer, or null when the case has none.
  auto url = url_parse(in.input, base ? &*base : nullptr);
  // JSON null matches node's null for an input it throws on.
  if (!url) return nullptr;
  const auto query = url->query().value_or("");
  const auto fragment = url->fragment().value_or("");
  // Both sides are dumped by Json, so key order does not depend on the order the script wrote its
  // fields in.
  return Json{{"href", url->href()},
              {"protocol", url->scheme() + ":"},
              {"username", url->username()},
              {"password", url->password()},
              {"hostname", url->hostname()},
              {"port", url->port() ? std::to_string(*url->port()) : ""},
              {"pathname", url->path()},
              {"search", query.empty() ? "" : "?" + query},
              {"hash", fragment.empty() ? "" : "#" + fragment},
              {"origin", url->origin()}};
}

TEST(UrlNodeDifferential, AgreesWithNodesUrlOnEveryInput) {
  if (access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "node is not installed";
  // The process id keeps concurrent runs from sharing the folder.
  auto dir = std::filesystem::temp_directory_path() / ("zarnu-url-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Json inputs = Json::array();
  // Each case becomes a two-element array, as the script destructures [input, base]; an empty base
  // is falsy in JavaScript, so the one-argument URL constructor is used.
  for (const auto& in : kInputs) inputs.push_back(Json::array({in.input, in.base}));
  {
    // The replace handler writes invalid UTF-8 as a replacement character instead of letting dump
    // throw; both streams are temporaries, so the files are flushed and closed by the end of their
    // statements, before node starts.
    std::ofstream(dir / "inputs.json") << inputs.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::ofstream(dir / "diff.js") << kNodeScript;
  }
  std::string command = "/usr/bin/node " + (dir / "diff.js").string() + " " + (dir / "inputs.json").string();
  std::string output;
  {
    // pclose closes the pipe and waits for node when the block ends; unique_ptr calls no deleter
    // when popen returned null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char chunk[4096];
    // Reads until end of file, that is until node exits or closes its output.
    std::size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, got);
  }
  // The folder goes before any result is checked, so a failed comparison below leaves no files
  // behind.
  std::filesystem::remove_all(dir);
  // Parsing without exceptions turns unreadable output into a discarded value, which fails the
  // array check and prints the raw output.
  Json theirs = Json::parse(output, nullptr, false);
  ASSERT_TRUE(theirs.is_array()) << output;
  // The comparison below pairs results by index, so the counts must agree first.
  ASSERT_EQ(theirs.size(), kInputs.size());
  for (std::size_t i = 0; i < kInputs.size(); ++i) {
    // Comparing dumps shows both sides' JSON text in the failure message, next to the case that
    // differs.
    EXPECT_EQ(ours(kInputs[i]).dump(), theirs[i].dump())
        << "input `" << kInputs[i].input << "` base `" << kInputs[i].base << "`";
  }
}

}  // namespace
}  // namespace zarnu
