/*
 * Tests how the updater fills endpoint URLs from its settings and walks the endpoints in order to
 * find a release. settings() fixes target, arch, bundle type and version 1.0.0 so filled URLs and
 * platform keys compare literally. Service answers each asked URL from a table and records the
 * order, which shows exactly where query_release stops.
 */
#include "os/update_release.hpp"

#include <gtest/gtest.h>

#include <map>

namespace zarnu::os {
namespace {

UpdaterSettings settings(std::vector<std::string> endpoints = {}) {
  UpdaterSettings s;
  s.endpoints = std::move(endpoints);
  s.current_version = *parse_semantic_version("1.0.0");
  s.target = "linux";
  s.arch = "x86_64";
  s.bundle_type = "bin";
  return s;
}

TEST(UpdateEndpoint, FillsEveryPlaceholderPlainOrPercentEncoded) {
  const auto s = settings();
  EXPECT_EQ(fill_endpoint("https://u.example/api/app/desktop/update/{{target}}/{{arch}}/{{current_version}}", s),
            "https://u.example/api/app/desktop/update/linux/x86_64/1.0.0");
  // Placeholders are also replaced when their braces are percent-encoded, in either hex case, and
  // every occurrence is replaced, as the repeated {{target}} shows.
  EXPECT_EQ(fill_endpoint("https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?v={{current_version}}&k="
                          "{{bundle_type}}&again={{target}}",
                          s),
            "https://u.example/linux/x86_64?v=1.0.0&k=bin&again=linux");
  // Unknown names and single-brace forms are left as written.
  EXPECT_EQ(fill_endpoint("https://u.example/{{unknown}}/{target}", s), "https://u.example/{{unknown}}/{target}");
  // Listed from most to least specific: with the bundle type, then without it.
  EXPECT_EQ(platform_keys(s), (std::vector<std::string>{"linux-x86_64-bin", "linux-x86_64"}));
}

// A service whose endpoints answer from a table; the URLs asked, in order.
struct Service {
  std::map<std::string, Result<HttpTextReply>> answers;
  std::vector<std::string> asked;
  FetchText fetch() {
    return [this](const std::string& url) {
      asked.push_back(url);
      // at() throws for a URL outside the table, so asking an endpoint no case planned for fails
      // the test.
      return answers.at(url);
    };
  }
};

const std::string kRelease = R"({"version":"2.0.0","url":"https://u.example/p","signature":"c2ln"})";

// A 204 ends the search with no release and a 200 with a valid description ends it with that
// release; other statuses, request failures and bad descriptions move on. When none settles it,
// the error is the last failure's text, or a fixed message if every answer was only a status.
TEST(UpdateQuery, StopsAtTheFirstAnswerThatSettlesIt) {
  struct Case {
    std::string what;
    std::vector<Result<HttpTextReply>> answers;  // of endpoints a, b, c
    std::vector<std::string> asked;
    std::optional<std::string> version;  // the release found, "" for none
    std::optional<std::string> error;
  };
  const auto status = [](long code, std::string body = "") -> Result<HttpTextReply> {
    return HttpTextReply{code, std::move(body)};
  };
  const Result<HttpTextReply> refused = std::unexpected(std::string("request to a failed: refused"));
  const Case cases[] = {
      {"204 means no update at once", {status(204), status(200, kRelease), status(200, kRelease)}, {"a"}, "", {}},
      {"other statuses move on", {status(500), status(404), status(200, kRelease)}, {"a", "b", "c"}, "2.0.0", {}},
      {"a failure moves on", {refused, status(200, kRelease), status(204)}, {"a", "b"}, "2.0.0", {}},
      {"a bad description moves on", {status(200, "{}"), status(204), status(204)}, {"a", "b"}, "", {}},
      {"only statuses", {status(500), status(302), status(100)}, {"a", "b", "c"}, {},
       "Could not fetch a valid release JSON from the remote"},
      {"the last failure is the error", {refused, status(200, "{}"), status(503)}, {"a", "b", "c"}, {},
       "missing field `version`"},
  };
  for (const auto& c : cases) {
    Service service;
    service.answers = {{"a", c.answers[0]}, {"b", c.answers[1]}, {"c", c.answers[2]}};
    auto found = query_release(settings({"a", "b", "c"}), service.fetch());
    EXPECT_EQ(service.asked, c.asked) << c.what;
    if (c.error) {
      ASSERT_FALSE(found) << c.what;
      EXPECT_EQ(found.error(), *c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(found) << c.what << ": " << found.error();
    // A settled "no update" result compares as "", matching the table's convention for none.
    EXPECT_EQ(*found ? (*found)->version : "", *c.version) << c.what;
  }
}

}  // namespace
}  // namespace zarnu::os
