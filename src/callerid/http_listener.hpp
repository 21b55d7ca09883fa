#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>

#include "callerid/caller_id_workers.hpp"
#include "platform/app.hpp"

namespace zarnu {

// The ports that listeners of this process hold, so that a new listener can
// tell a port still held by its retired predecessor (wait for it) from one
// held by another program (give up). Binding and releasing happen under the lock.
struct HttpListenerPorts {
  std::mutex mutex;
  std::condition_variable released;
  std::multiset<std::uint16_t> held;
};

struct HttpListenerStart {
  std::weak_ptr<App> app;
  std::uint16_t port = 47115;
  bool bring_to_front = true;
  CallerIdWorkerOptions options;
  std::shared_ptr<HttpListenerPorts> ports;
};

// The loopback HTTP endpoint's thread body: serves 127.0.0.1 at the port,
// takes the number from the first "phone" or "number" query pair of any
// request from local software, delivers it from "http" before it answers, and
// ends once retired through `stop` (seen between its waits) or when the port
// cannot be had.
void run_http_listener(HttpListenerStart start, std::stop_token stop);

}  // namespace zarnu
