/*
 * Turns an incoming deep-link text either into a delivered call or into a "deep-link" event for
 * the main window's page. call_link_number_text takes the number text from a link whose host is
 * "call", and call_link_number normalises it. handle_deep_link and deep_link_event both branch on
 * that same result, after the same lossy UTF-8 conversion, so the event name predicted for a link
 * matches the path it takes. find_link_argument and deep_link_schemes read links from the command
 * line and schemes from the manifest's plugin configuration.
 */
#include "app/deeplink/deep_link.hpp"

#include "callerid/call_delivery.hpp"
#include "callerid/phone_number.hpp"
#include "manifest/app_context.hpp"
#include "base/url/percent_encoding.hpp"
#include "platform/focus_main.hpp"
#include "app/setup/main_window.hpp"
#include "base/url/url.hpp"
#include "settings/settings_store.hpp"

namespace zarnu {

Json deep_link_payload_to_json(const DeepLinkPayload& payload) { return Json{{"url", payload.url}}; }

std::optional<std::string> call_link_number_text(std::string_view link) {
  auto url = url_parse(link);
  // The scheme must equal kDeepLinkScheme and the host must be exactly "call". Anything else is no
  // call link, so callers fall through to the generic event.
  if (!url || url->scheme() != kDeepLinkScheme || !url->host() || *url->host() != "call") return std::nullopt;
  if (auto query = url_query(*url)) {
    std::string_view rest = *query;
    while (auto field = next_query_field(rest)) {
      // The first pair with either name decides, even when its value is no number.
      if (field->name == "phone" || field->name == "number") return std::move(field->value);
    }
  }
  // Path fallback: a path of "//0912345/" gives first = 2 and last = 8, so substr(2, 7) is
  // "0912345". An empty path, or one of only slashes, gives an empty string rather than nothing.
  std::string path = url->path();
  auto first = path.find_first_not_of('/');
  if (first == std::string::npos) return std::string();
  auto last = path.find_last_not_of('/');
  return path.substr(first, last - first + 1);
}

namespace {

// The number that a link delivers as a call; none for any other link. `link`
// is valid UTF-8.
std::optional<std::string> call_link_number(std::string_view link) {
  auto text = call_link_number_text(link);
  if (!text) return std::nullopt;
  // Whatever normalize_phone gives decides whether the link is handled as a call or as a generic
  // link.
  return normalize_phone(*text);
}

}  // namespace

std::string_view deep_link_event(std::string_view link) {
  // The text gets the same lossy conversion as in handle_deep_link, so the event chosen here
  // agrees with the branch that function takes for the same bytes.
  return call_link_number(url_detail::utf8_lossy(link)) ? kCallerIdEvent : kDeepLinkEvent;
}

void handle_deep_link(const AppHandle& app, std::string_view received) {
  // The text travels to the pages as JSON, which only carries valid UTF-8.
  const std::string link = url_detail::utf8_lossy(received);
  if (auto number = call_link_number(link)) {
    // The setting is read at delivery time, so a change applies to the next link.
    bool bring_to_front = settings_snapshot(app).caller_id.bring_to_front;
    deliver_call(app, std::move(*number), kCallLinkSource, bring_to_front);
    return;
  }
  // When no main window exists, nothing is emitted and the link goes nowhere.
  focus_main_window(app);
  if (app->platform().has_window(kMainWindowLabel)) {
    (void)app->platform().emit_event(kDeepLinkEvent, deep_link_payload_to_json({link}));
  }
}

std::optional<std::string> find_link_argument(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    // The comparison is byte for byte, so a prefix in another letter case does not match. args[0]
    // is scanned too.
    if (arg.size() >= kDeepLinkPrefix.size() && arg.starts_with(kDeepLinkPrefix)) return arg;
  }
  return std::nullopt;
}

std::vector<std::string> deep_link_schemes(const App& app) {
  std::vector<std::string> schemes;
  const Json& plugins = app.context().config.plugins;
  auto deep_link = plugins.find("deep-link");
  // Each missing or wrongly typed level gives an empty list rather than an error.
  if (deep_link == plugins.end() || !deep_link->is_object()) return schemes;
  auto desktop = deep_link->find("desktop");
  if (desktop == deep_link->end() || !desktop->is_object()) return schemes;
  auto listed = desktop->find("schemes");
  if (listed == desktop->end() || !listed->is_array()) return schemes;
  for (const auto& scheme : *listed) {
    // Entries that are not strings are skipped. The rest keep their manifest order.
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

}  // namespace zarnu
