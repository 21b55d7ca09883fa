/*
 * Turns the update service's JSON into an UpdateRelease and walks the configured endpoints.
 * query_release fills in each endpoint's placeholders, fetches it through the caller's function
 * and hands a 2xx body to read_release_description. That function decodes the record, compares its
 * version with the running one and only then picks the package, either from `platforms` in
 * platform_keys order or from the top-level `url` and `signature`.
 */
#include "os/update_release.hpp"

#include <utility>

#include "base/json/decode.hpp"
#include "base/json/read_text.hpp"
#include "base/url/url.hpp"

namespace zarnu::os {

namespace {

struct PackageEntry {
  std::string url;
  std::string signature;
};

struct Description {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::vector<std::pair<std::string, PackageEntry>>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

const RecordField<PackageEntry> kPackageFields[] = {
    plain_field("url", &PackageEntry::url, &decode_string, WhenAbsent::MissingField),
    plain_field("signature", &PackageEntry::signature, &decode_string, WhenAbsent::MissingField),
};

// A null `platforms` leaves the field unset, so package_of falls back to the top-level `url` and
// `signature`, while any other non-object fails. Each member must carry both `url` and
// `signature`, and one bad member fails the whole description.
Status decode_platforms(Description& description, const Json& value, MemberOrder order) {
  if (value.is_null()) return {};
  if (!value.is_object()) return std::unexpected(invalid_type(value, "a map"));
  std::vector<std::pair<std::string, PackageEntry>> entries;
  for (const auto& [key, member] : value.items()) {
    auto entry = decode_record<PackageEntry>(member, "struct ReleasePackage", kPackageFields, order);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // Entries keep the order in which items() yields them, and each key stays beside its entry for
    // the name lookup in package_of.
    entries.emplace_back(key, std::move(*entry));
  }
  description.platforms = std::move(entries);
  return {};
}

const RecordField<Description> kDescriptionFields[] = {
    plain_field("version", &Description::version, &decode_string, WhenAbsent::MissingField),
    plain_field("notes", &Description::notes, &decode_optional_string),
    plain_field("pub_date", &Description::pub_date, &decode_optional_string),
    {"platforms", &decode_platforms},
    plain_field("url", &Description::url, &decode_optional_string),
    plain_field("signature", &Description::signature, &decode_optional_string),
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains the placeholder is
  // not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", \"" : "\"") + items[i] + "\"";
  return text + "]";
}

Result<PackageEntry> package_of(const Description& description, const UpdaterSettings& settings) {
  if (description.platforms) {
    const auto keys = platform_keys(settings);
    // The outer loop runs over the keys, so the most specific key wins even when a shorter key
    // comes first in the map; a duplicate name yields its first entry.
    for (const auto& key : keys) {
      for (const auto& [name, entry] : *description.platforms) {
        if (name == key) return entry;
      }
    }
    // Once `platforms` is present, the top-level `url` and `signature` are never looked at, even
    // when no key matched.
    return std::unexpected("None of the fallback platforms `" + quoted_list(keys) +
                           "` were found in the response `platforms` object");
  }
  if (!description.url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
  if (!description.signature)
    return std::unexpected(std::string("the `signature` field was not set on the updater response"));
  return PackageEntry{*description.url, *description.signature};
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const UpdaterSettings& settings) {
  const std::pair<std::string_view, std::string> values[] = {
      {"current_version", settings.current_version.text()},
      {"target", settings.target},
      {"arch", settings.arch},
      {"bundle_type", settings.bundle_type},
  };
  std::string url(endpoint);
  for (const auto& [name, value] : values) {
    const std::string plain = "{{" + std::string(name) + "}}";
    replace_all(url, plain, value);
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
    replace_all(url, "%7b%7b" + std::string(name) + "%7d%7d", value);
  }
  return url;
}

std::vector<std::string> platform_keys(const UpdaterSettings& settings) {
  const std::string base = settings.target + "-" + settings.arch;
  // With target "linux", arch "x86_64" and bundle type "pkg", this gives "linux-x86_64-pkg" and
  // then "linux-x86_64".
  return {base + "-" + settings.bundle_type, base};
}

Result<std::optional<UpdateRelease>> read_release_description(std::string_view text,
                                                              const UpdaterSettings& settings) {
  auto json = read_json_text(text);
  if (!json) return std::unexpected(std::move(json.error()));
  auto description =
      decode_record<Description>(*json, "struct ReleaseDescription", kDescriptionFields, MemberOrder::AsWritten);
  if (!description) return std::unexpected(std::move(description.error()));
  auto version = parse_semantic_version(description->version);
  if (!version) return std::unexpected(std::move(version.error()));
  // An equal or older version returns nothing before the package is looked for, so such a
  // description may lack both `platforms` and `url`.
  if (compare_precedence(*version, settings.current_version) <= 0) return std::nullopt;

  auto package = package_of(*description, settings);
  if (!package) return std::unexpected(std::move(package.error()));
  // The parse only validates the URL; the release keeps the URL text as it was written.
  if (auto url = url_parse(package->url); !url)
    return std::unexpected("the package URL " + package->url + " is not valid: " + url.error());
  return UpdateRelease{std::move(description->version), std::move(description->notes),
                       std::move(description->pub_date), std::move(package->url), std::move(package->signature)};
}

Result<std::optional<UpdateRelease>> query_release(const UpdaterSettings& settings, const FetchText& fetch) {
  std::optional<std::string> last_failure;
  for (const auto& endpoint : settings.endpoints) {
    auto reply = fetch(fill_endpoint(endpoint, settings));
    if (!reply) {
      last_failure = std::move(reply.error());
      continue;
    }
    // A 204 ends the search at once, even when endpoints are left to ask.
    if (reply->status == 204) return std::nullopt;
    // Other statuses leave last_failure as it was, so an earlier endpoint's failure can still end
    // up as the error.
    if (reply->status < 200 || reply->status > 299) continue;
    auto release = read_release_description(reply->body, settings);
    if (release) return release;
    last_failure = std::move(release.error());
  }
  if (last_failure) return std::unexpected(std::move(*last_failure));
  return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
}

}  // namespace zarnu::os
