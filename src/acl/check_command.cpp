/*
 * Decides whether a page may make a call. check_command parses a remote page's URL once and then
 * looks the command up in the deny map, where any matching entry refuses it, whatever the allow
 * map says. Otherwise an allow entry has to match the origin, and its window or web-view label
 * globs have to match the window label. A command found in neither map is refused.
 */
#include <algorithm>
#include <optional>

#include "acl/acl.hpp"
#include "acl/label_glob.hpp"
#include "base/url/url.hpp"

namespace zarnu::acl {
namespace {

bool origin_matches(const AccessEntry& entry, const CallingPage& page,
                    const std::optional<Url>& remote_url) {
  // Local entries match only local pages, and remote entries only remote pages whose URL parsed,
  // so an unparseable remote URL matches no entry.
  if (entry.is_local()) return page.local;
  return !page.local && remote_url && std::get<UrlPattern>(entry.origin).matches(*remote_url);
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return label_glob_match(pattern, label);
  });
}

}  // namespace

CallingPage classify_page(std::string_view page_url, std::string_view local_origin) {
  auto page = url_parse(page_url);
  auto local = url_parse(local_origin);
  // When either URL fails to parse, the page counts as remote.
  bool is_local = page && local && page->scheme() == local->scheme() &&
                  page->host() == local->host() && page->port() == local->port();
  return {is_local, std::string(page_url)};
}

Status check_command(const PermissionTable& table, std::string_view window_label,
                     const CallingPage& page, std::string_view command) {
  std::optional<Url> remote_url;
  if (!page.local) {
    if (auto parsed = url_parse(page.url)) remote_url = std::move(*parsed);
  }

  if (auto denied = table.denied.find(command); denied != table.denied.end()) {
    for (const AccessEntry& entry : denied->second) {
      if (origin_matches(entry, page, remote_url)) return std::unexpected(not_allowed_text(command));
    }
  }
  if (auto allowed = table.access.find(command); allowed != table.access.end()) {
    for (const AccessEntry& entry : allowed->second) {
      // Web-view label patterns would be checked against the calling web
      // view's label; each of our windows holds exactly one web view, which
      // carries the window's label.
      if (origin_matches(entry, page, remote_url) &&
          (any_label_matches(entry.windows, window_label) ||
           any_label_matches(entry.webviews, window_label))) {
        return {};
      }
    }
  }
  return std::unexpected(not_allowed_text(command));
}

bool is_framework_operation(std::string_view name) {
  return name.find(':') != std::string_view::npos;
}


}  // namespace zarnu::acl
