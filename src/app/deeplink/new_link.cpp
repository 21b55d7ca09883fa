/*
 * Keeps a per-app list of new-link listeners in the app's state registry and fans payloads out to
 * them. raise_new_link serialises the links into one JSON array text, copies the list under the
 * mutex and calls the copies outside it. A listener that subscribes during a call therefore
 * neither deadlocks nor receives that payload. handle_open_url_event decodes such payloads back
 * into links.
 */
#include "app/deeplink/new_link.hpp"

#include <memory>
#include <mutex>

#include "app/deeplink/deep_link.hpp"
#include "base/json/read_text.hpp"
#include "base/url/url.hpp"

namespace zarnu {

namespace {

struct NewLinkListeners {
  std::mutex mutex;
  std::vector<NewLinkListener> listeners;
};

std::shared_ptr<NewLinkListeners> listeners_of(App& app) {
  // Offers a new record on each call, then reads back whichever record the state registry holds
  // for this type.
  app.state().manage(std::make_shared<NewLinkListeners>());
  return app.state().try_get<NewLinkListeners>();
}

}  // namespace

void listen_for_new_links(App& app, NewLinkListener listener) {
  auto record = listeners_of(app);
  std::lock_guard lock(record->mutex);
  record->listeners.push_back(std::move(listener));
}

void raise_new_link(App& app, const std::vector<std::string>& links) {
  Json array = Json::array();
  for (const auto& link : links) array.push_back(link);
  // With the replace handler, invalid UTF-8 in a link is substituted instead of making the dump
  // throw.
  const std::string payload = array.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::vector<NewLinkListener> listeners;
  {
    auto record = listeners_of(app);
    std::lock_guard lock(record->mutex);
    listeners = record->listeners;
  }
  for (const auto& listener : listeners) listener(payload);
}

void handle_open_url_event(const AppHandle& app, std::string_view payload) {
  auto decoded = read_json_text(payload);
  if (!decoded || !decoded->is_array()) return;
  std::vector<std::string> links;
  for (const auto& element : *decoded) {
    // Every link is validated before any is handled, so one bad element drops the whole payload.
    if (!element.is_string()) return;
    auto url = url_parse(element.get_ref<const std::string&>());
    if (!url) return;
    links.push_back(url->href());
  }
  for (const auto& link : links) handle_deep_link(app, link);
}

}  // namespace zarnu
