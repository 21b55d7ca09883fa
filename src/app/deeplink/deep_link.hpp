#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/identity.hpp"
#include "base/json/json.hpp"
#include "platform/app.hpp"

namespace zarnu {

inline constexpr std::string_view kDeepLinkEvent = "deep-link";
// Argument scans compare these bytes with the start of an argument, case and all.
inline constexpr std::string_view kDeepLinkPrefix = "zarnu-tiv://";
inline constexpr std::string_view kCallLinkSource = "link";

// The "deep-link" event's payload: {"url": ...}.
struct DeepLinkPayload {
  std::string url;
};
Json deep_link_payload_to_json(const DeepLinkPayload& payload);

// A call link (host "call") with a number that normalises is delivered as a
// call from "link"; any other text brings "main" forward and is handed to the
// panel as "deep-link". Never fails.
void handle_deep_link(const AppHandle& app, std::string_view link);

// The event that handle_deep_link gives the panel for `link`: "caller-id" for
// a call link with a number, "deep-link" for any other.
std::string_view deep_link_event(std::string_view link);

// The number text of a call link: the first "phone" or "number" query pair's
// value, else the path without its leading and trailing "/". Nothing for a text
// that is no call link.
std::optional<std::string> call_link_number_text(std::string_view link);

// The first argument, the program path included, that begins with the scheme
// prefix; nothing when none does.
std::optional<std::string> find_link_argument(const std::vector<std::string>& args);

// The deep-link schemes of the manifest, in their order.
std::vector<std::string> deep_link_schemes(const App& app);

}  // namespace zarnu
