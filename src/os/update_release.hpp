#pragma once
// The update service's release query and its answer, as the updater reads
// them. Nothing here touches the network: the answers come in as text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os/http_client.hpp"
#include "os/updater.hpp"

namespace zarnu::os {

// The endpoint with its placeholders filled in, each written plain
// ("{{target}}") or percent-encoded ("%7B%7Btarget%7D%7D").
std::string fill_endpoint(std::string_view endpoint, const UpdaterSettings& settings);

// The keys tried, in order, under a release description's `platforms`:
// "target-arch-bundle_type", then "target-arch".
std::vector<std::string> platform_keys(const UpdaterSettings& settings);

// Reads a release description (a JSON object with `version`, optional `notes`
// and `pub_date`, and the package either under `platforms` or as `url` and
// `signature` at the top level). Nothing when its version is not newer than
// the running one; the package is looked for only when it is.
Result<std::optional<UpdateRelease>> read_release_description(std::string_view text,
                                                              const UpdaterSettings& settings);

// Asks each endpoint in order: 204 means no update at once; a 2xx answer is
// read as a release description; any other status moves on to the next. A
// request that fails outright, or an answer that is no valid description,
// is remembered and the next endpoint asked; when none answered with a
// description, the last such failure is the error, or, when every endpoint
// answered with another status, "Could not fetch a valid release JSON from
// the remote".
using FetchText = std::function<Result<HttpTextReply>(const std::string& url)>;
Result<std::optional<UpdateRelease>> query_release(const UpdaterSettings& settings, const FetchText& fetch);

}  // namespace zarnu::os
