#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"

namespace zarnu {

// The deep-link feature's new-link notification: JSON text of an array of links.
using NewLinkListener = std::function<void(std::string_view payload)>;

// Subscribes a listener; listeners are called in the order they subscribed.
void listen_for_new_links(App& app, NewLinkListener listener);

// Calls every listener at once, on this thread, with the links as one payload.
void raise_new_link(App& app, const std::vector<std::string>& links);

// The set-up step's listener: the payload's links, each as the URL parser
// writes it, go to handle_deep_link in order; a payload that does not decode
// as a JSON array of URL texts is dropped whole.
void handle_open_url_event(const AppHandle& app, std::string_view payload);

}  // namespace zarnu
