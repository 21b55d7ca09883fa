// The updater against a loopback HTTPS update service whose certificate comes
// from a test authority that only this process trusts (SSL_CERT_FILE).
#include "os/updater.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/minisign_tool.hpp"
#include "support/temp_folder.hpp"
#include "support/update_service.hpp"

namespace zarnu::os {
namespace {

// The updater fills in {{target}}, {{arch}} and {{current_version}}. With the values from settings
// (linux, x86_64, 1.0.0) this becomes kQueryPath, the route that answer_query sets.
constexpr const char* kEndpointPath = "/api/app/desktop/update/{{target}}/{{arch}}/{{current_version}}";
constexpr const char* kQueryPath = "/api/app/desktop/update/linux/x86_64/1.0.0";

class Updater : public ::testing::Test {
 protected:
  // Every test needs the loopback service, so a failed start stops the test before any request is
  // made.
  void SetUp() override { ASSERT_TRUE(service_.started()) << "the update service did not start"; }

  // Defaults: one endpoint on the service, the fixture's pubkey_, version 1.0.0, bundle type bin,
  // and a limit of 1 MiB (1048576 bytes) on a downloaded package.
  UpdaterSettings settings(std::vector<std::string> endpoints = {}) {
    UpdaterSettings s;
    // A non-empty endpoints list replaces the service endpoint entirely, and its order is the
    // order in which endpoints are asked.
    s.endpoints = endpoints.empty() ? std::vector<std::string>{service_.url(kEndpointPath)} : std::move(endpoints);
    s.pubkey = pubkey_;
    s.current_version = *parse_semantic_version("1.0.0");
    s.target = "linux";
    s.arch = "x86_64";
    s.bundle_type = "bin";
    s.max_package_bytes = 1024 * 1024;
    s.user_agent = "ZarnuUpdater/1.0.0";
    return s;
  }
  // A failed build is a test error, and the null result lets the caller's ASSERT_TRUE stop the
  // test.
  std::unique_ptr<os::Updater> updater(UpdaterSettings s) {
    auto built = build_updater(std::move(s));
    EXPECT_TRUE(built) << built.error();
    return built ? std::move(*built) : nullptr;
  }
  std::unique_ptr<os::Updater> updater() { return updater(settings()); }

  // The release query answers `answers` in turn.
  void answer_query(const Json& answer) { service_.set_routes({{kQueryPath, Json::array({answer})}}); }
  // Wraps a release description as a 200 answer whose body is the description's JSON text.
  static Json release(const Json& description) { return {{"status", 200}, {"body", description.dump()}}; }
  Json description(const std::string& version) const {
    // A complete flat description whose url points at the service's /package route.
    return {{"version", version}, {"notes", "what is new"}, {"url", service_.url("/package")}, {"signature", "c2ln"}};
  }

  testing::UpdateService service_;
  std::string pubkey_;
};

TEST_F(Updater, ReadsWhatTheServiceOffers) {
  struct Case {
    std::string what;
    Json answer;
    // Holds the version expected to be offered, or no value when no update is expected.
    std::optional<std::string> version;  // none: no update
    std::optional<std::string> notes;
  };
  Json no_notes = description("9.9.9");
  no_notes.erase("notes");
  // Only a version above 1.0.0 counts as an update. An equal one, an older one, a pre-release of
  // 1.0.0 (which orders below it) and a 204 all give an empty result.
  const Case cases[] = {
      {"204", {{"status", 204}}, std::nullopt, std::nullopt},
      {"a newer version", release(description("9.9.9")), "9.9.9", "what is new"},
      {"a newer patch", release(description("1.0.1")), "1.0.1", "what is new"},
      {"the running version", release(description("1.0.0")), std::nullopt, std::nullopt},
      {"an older version", release(description("0.9.9")), std::nullopt, std::nullopt},
      {"a pre-release of the running version", release(description("1.0.0-rc.1")), std::nullopt, std::nullopt},
      {"no notes", release(no_notes), "9.9.9", std::nullopt},
  };
  // A single updater serves every case, and answer_query replaces the route before each check.
  auto checker = updater();
  ASSERT_TRUE(checker);
  for (const auto& c : cases) {
    answer_query(c.answer);
    auto found = checker->check_for_update();
    ASSERT_TRUE(found) << c.what << ": " << found.error();
    // The outer result carries errors; the inner optional tells whether an update is offered.
    ASSERT_EQ(found->has_value(), c.version.has_value()) << c.what;
    if (!c.version) continue;
    EXPECT_EQ((*found)->version, *c.version) << c.what;
    // Notes are optional, so a description without them gives no notes rather than an error.
    EXPECT_EQ((*found)->notes, c.notes) << c.what;
    EXPECT_EQ((*found)->url, service_.url("/package")) << c.what;
    EXPECT_EQ((*found)->signature, "c2ln") << c.what;
  }
  // Every query went to the filled-in path, as the updater and for JSON.
  for (const auto& request : service_.requests()) {
    // The template was filled in on every request, and each one was sent with the JSON Accept
    // header and the configured user agent.
    EXPECT_EQ(request["path"], kQueryPath);
    EXPECT_EQ(request["accept"], "application/json");
    EXPECT_EQ(request["user_agent"], "ZarnuUpdater/1.0.0");
  }
}

TEST_F(Updater, TakesThePackageOfThisPlatform) {
  auto with_platforms = [&](Json platforms) {
    // pub_date is passed through as the same text.
    Json d = {{"version", "9.9.9"}, {"pub_date", "2026-01-31T08:05:09Z"}, {"platforms", std::move(platforms)}};
    return release(d);
  };
  const Json entry_a = {{"url", service_.url("/a")}, {"signature", "YQ=="}};
  const Json entry_b = {{"url", service_.url("/b")}, {"signature", "Yg=="}};
  auto checker = updater();
  ASSERT_TRUE(checker);

  // Both of our keys are present. The one with the bundle type (linux-x86_64-bin, from target,
  // arch and bundle_type) is taken over plain linux-x86_64, and windows-x86_64 is ignored.
  answer_query(with_platforms({{"windows-x86_64", entry_b}, {"linux-x86_64-bin", entry_a}, {"linux-x86_64", entry_b}}));
  auto found = checker->check_for_update();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->url, service_.url("/a")) << "the key with the package kind comes first";
  EXPECT_EQ((*found)->pub_date, "2026-01-31T08:05:09Z");

  // With only linux-x86_64 present, the updater falls back to it and takes that entry's url and
  // signature.
  answer_query(with_platforms({{"linux-x86_64", entry_b}}));
  found = checker->check_for_update();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->url, service_.url("/b"));
  EXPECT_EQ((*found)->signature, "Yg==");
}

TEST_F(Updater, RefusesMalformedDescriptionsWithTheirTexts) {
  const std::string url = service_.url("/package");
  struct Case {
    std::string what;
    std::string body;
    std::string error;
  };
  // Each text is matched as a prefix at the starts_with check. The last one ends at the colon,
  // because the URL parser's own reason follows it.
  const Case cases[] = {
      {"no JSON", "<html>",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'"},
      {"no object", "true", "invalid type: boolean `true`, expected struct ReleaseDescription"},
      {"no version", R"({"url":"x","signature":"y"})", "missing field `version`"},
      {"a version that is a number", R"({"version":9})", "invalid type: integer `9`, expected a string"},
      {"a version that is no version", R"({"version":"9.9"})", "invalid semantic version: 9.9"},
      {"no url", R"({"version":"9.9.9","signature":"y"})", "the `url` field was not set on the updater response"},
      {"no signature", R"({"version":"9.9.9","url":")" + url + R"("})",
       "the `signature` field was not set on the updater response"},
      {"no platform of ours", R"({"version":"9.9.9","platforms":{"windows-x86_64":{"url":"x","signature":"y"}}})",
       "None of the fallback platforms `[\"linux-x86_64-bin\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"a platform without a signature", R"({"version":"9.9.9","platforms":{"linux-x86_64":{"url":"x"}}})",
       "missing field `signature`"},
      {"notes that are no text", R"({"version":"9.9.9","notes":true,"url":"x","signature":"y"})",
       "invalid type: boolean `true`, expected a string"},
      {"a package URL that is no URL", R"({"version":"9.9.9","url":"no url","signature":"y"})",
       "the package URL no url is not valid: "},
  };
  // Each case checks that a malformed answer is reported as an error, not as an absent update.
  auto checker = updater();
  ASSERT_TRUE(checker);
  for (const auto& c : cases) {
    answer_query({{"status", 200}, {"body", c.body}});
    auto found = checker->check_for_update();
    ASSERT_FALSE(found) << c.what;
    EXPECT_TRUE(found.error().starts_with(c.error)) << c.what << ": " << found.error();
  }
}

TEST_F(Updater, AsksTheEndpointsInOrder) {
  // The test relies on a connection to this address being refused.
  const std::string refused = "https://127.0.0.1:9/update/{{current_version}}";
  service_.set_routes({{"/first", Json::array({{{"status", 500}}})},
                       {"/second", Json::array({release(description("9.9.9"))})},
                       {"/missing", Json::array({{{"status", 404}}})}});

  // /first answers 500 and the second endpoint refuses the connection, so only /second's release
  // is read, showing that both kinds of failure move on to the next endpoint.
  auto found = updater(settings({service_.url("/first"), refused, service_.url("/second")}))->check_for_update();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found) << "a failing status and a refused connection move on to the next endpoint";
  EXPECT_EQ((*found)->version, "9.9.9");

  // When every endpoint fails with a status, the result is the generic error text.
  found = updater(settings({service_.url("/first"), service_.url("/missing")}))->check_for_update();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Could not fetch a valid release JSON from the remote");

  // When the last endpoint fails on its connection, the error of that request, naming its
  // filled-in URL, is what comes back.
  found = updater(settings({service_.url("/missing"), refused}))->check_for_update();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("request to https://127.0.0.1:9/update/1.0.0 failed: ")) << found.error();
}

TEST_F(Updater, TrustsOnlyWhatTheTrustStoreHolds) {
  answer_query(release(description("9.9.9")));
  auto checker = updater();
  ASSERT_TRUE(checker);
  // SSL_CERT_FILE is restored right after the check, so later tests still trust the service.
  const std::string ca = std::getenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_FILE");
  auto found = checker->check_for_update();
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  ASSERT_FALSE(found) << "the test authority is not in the system's store";
  // The TLS failure is expected to mention the certificate.
  EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();
}

TEST_F(Updater, RefusesEndpointsThatAreNotHttps) {
  // A plain http URL and a text that is no URL are both refused when the updater is built, before
  // any request.
  for (const std::string endpoint : {"http://127.0.0.1:9/update", "not a url"}) {
    auto built = build_updater(settings({endpoint}));
    ASSERT_FALSE(built) << endpoint;
    EXPECT_TRUE(built.error().starts_with("the update endpoint " + endpoint + " is not")) << built.error();
  }
  // An immediately invoked lambda builds default settings with the endpoint list emptied.
  auto none = build_updater([this] {
    auto s = settings();
    s.endpoints.clear();
    return s;
  }());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no update endpoint is configured");
}

TEST_F(Updater, DownloadsVerifiesOrRefusesThePackage) {
  if (!testing::MinisignTool::available()) GTEST_SKIP() << "the minisign tool is not installed";
  testing::TempFolder keys;
  testing::MinisignTool tool(keys.path());
  // pubkey_ is set before updater() is called, so that settings() puts the new key into the
  // updater.
  pubkey_ = tool.make_key("release");
  const std::string content = "#!/bin/sh\necho the new version\n";
  testing::write_file(service_.folder() / "package.bin", content);
  // A detached minisign signature of exactly the package file served at /package.
  const std::string signature = tool.sign("release", service_.folder() / "package.bin");
  service_.set_routes({{"/package", Json::array({{{"status", 200}, {"file", "package.bin"}}})},
                       {"/big", Json::array({{{"status", 200}, {"body", std::string(2 * 1024 * 1024, 'x')}}})}});
  auto checker = updater();
  ASSERT_TRUE(checker);

  UpdateRelease offered{"9.9.9", std::nullopt, std::nullopt, service_.url("/package"), signature};
  std::filesystem::path folder;
  {
    // The package object owns its download; once this block ends, its folder has to be gone.
    auto package = checker->download_update(offered);
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(testing::read_file(package->file()), content);
    folder = package->file().parent_path();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Masking with 07777 includes the setuid, setgid and sticky bits, so only exactly 0700 passes.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "the package waits in a private folder";
    auto verified = checker->verify_update_signature(*package, signature);
    EXPECT_TRUE(verified) << verified.error();
    // A valid signature by the same key, but of release.pub instead of the package, must be
    // refused.
    auto refused = checker->verify_update_signature(*package, tool.sign("release", keys.path() / "release.pub"));
    EXPECT_FALSE(refused) << "a signature of another file";
  }
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder goes with the package";
  // Package downloads ask for application/octet-stream, unlike release queries.
  EXPECT_EQ(service_.requests().back()["accept"], "application/octet-stream");

  offered.url = service_.url("/nothing-here");
  auto missing = checker->download_update(offered);
  ASSERT_FALSE(missing);
  // A missing package yields the status error, not an empty file.
  EXPECT_EQ(missing.error(), "Download request failed with status: 404");

  offered.url = service_.url("/big");
  auto big = checker->download_update(offered);
  ASSERT_FALSE(big);
  // The 2 MiB body exceeds the 1024 * 1024 = 1048576-byte limit from settings, so the download is
  // refused with that number in the text.
  EXPECT_EQ(big.error(), "the answer of " + offered.url + " is larger than the limit of 1048576 bytes");
}

}  // namespace
}  // namespace zarnu::os
