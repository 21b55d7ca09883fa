#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "callerid/caller_id_workers.hpp"
#include "platform/app.hpp"

namespace zarnu {

struct HttpListenerStart {
  AppHandle app;
  std::uint16_t port = 47115;
  bool bring_to_front = true;
  std::uint64_t generation = 0;
  CallerIdWorkerOptions options;
};

// The loopback HTTP endpoint's thread body: serves 127.0.0.1 at the port,
// takes the number from the first "phone" or "number" query pair of any
// request, delivers it from "http", and ends once retired or when the port
// cannot be had.
void run_http_listener(HttpListenerStart start);

// The caller's number in a request target ("/call?phone=..."), normalised;
// nothing when the target gives no number.
std::optional<std::string> number_from_request_target(std::string_view target);

}  // namespace zarnu
