#include "callerid/http_listener.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/log.hpp"
#include "callerid/call_delivery.hpp"
#include "callerid/http_request_rules.hpp"
#include "callerid/http_server.hpp"
#include "platform/tasks.hpp"

namespace zarnu {
namespace {

constexpr std::string_view kOk = "ok";
constexpr std::string_view kNumberMissing = "number missing";

// What every request to one listener needs.
struct Answering {
  std::weak_ptr<App> app;
  bool bring_to_front = true;
  // Calls are recorded here one at a time and handed to the main thread in
  // the same order, which presents them in turn: deliveries never overlap.
  boost::asio::strand<boost::asio::any_io_executor> order;
};

// Delivers a call from "http": records it in turn, then presents it on the
// main thread in a single trip there. Completes once the call is presented,
// or at once when it was a repeat.
boost::asio::awaitable<void> deliver(const std::shared_ptr<Answering>& answering, AppHandle app, std::string number) {
  auto initiate = [answering, app = std::move(app), number = std::move(number)](auto handler) mutable {
    auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
    auto resume = [waiting] {
      auto executor = boost::asio::get_associated_executor(*waiting);
      boost::asio::post(executor, [waiting] { std::move(*waiting)(); });
    };
    // Run in place when no other call is being recorded, else in turn after it.
    boost::asio::dispatch(answering->order, [answering, app = std::move(app), number = std::move(number), resume] {
      if (!record_call(*app, number, "http")) return resume();
      app->platform().post_to_main(
          [app, payload = CallerIdPayload{number, "http"}, bring_to_front = answering->bring_to_front, resume] {
            present_call(app, payload, bring_to_front);
            resume();
          });
    });
  };
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(std::move(initiate),
                                                                                    boost::asio::use_awaitable);
}

boost::asio::awaitable<HttpAnswer> answer(std::shared_ptr<Answering> answering, HttpRequestHead request) {
  const HttpAnswer number_missing{400, kNumberMissing};
  if (!sent_by_local_software(request.fields)) co_return number_missing;
  auto number = number_from_request_target(request.target);
  if (!number) co_return number_missing;
  auto app = answering->app.lock();
  if (!app) co_return HttpAnswer{500, {}};
  auto delivered = deliver(answering, std::move(app), std::move(*number));
  co_await std::move(delivered);
  co_return HttpAnswer{200, kOk};
}

}  // namespace

void run_http_listener(HttpListenerStart start, std::stop_token stop) {
  const auto end = [&] {
    auto on_end = std::move(start.options.on_worker_end);
    start = {};
    if (on_end) on_end();
  };
  auto answering = std::make_shared<Answering>(
      Answering{start.app, start.bring_to_front, boost::asio::make_strand(task_executor())});
  LoopbackHttpServer server(HttpLimits{.idle = start.options.http_idle_limit, .request = start.options.http_request_limit},
                            [answering](HttpRequestHead request) { return answer(answering, request); });
  HttpListenerPorts& ports = *start.ports;

  while (true) {
    std::unique_lock lock(ports.mutex);
    auto bound = server.bind(start.port);
    if (bound) {
      ports.held.insert(start.port);
      break;
    }
    if (ports.held.contains(start.port)) {
      // A retired listener of ours lets go of the port at the end of its wait.
      ports.released.wait_for(lock, start.options.request_wait,
                              [&] { return !ports.held.contains(start.port) || stop.stop_requested(); });
      if (!stop.stop_requested()) continue;
      lock.unlock();
      return end();
    }
    lock.unlock();
    log_message(LogLevel::Warn, kLogCallerId,
                "caller id: cannot listen on 127.0.0.1:" + std::to_string(start.port) + ": " + bound.error());
    return end();
  }
  log_message(LogLevel::Info, kLogCallerId,
              "caller id: listening on http://127.0.0.1:" + std::to_string(start.port) + "/call");

  while (!stop.stop_requested()) server.accept_for(start.options.request_wait);

  {
    std::lock_guard lock(ports.mutex);
    server.release_port();
    ports.held.erase(ports.held.find(start.port));
  }
  ports.released.notify_all();
  server.close();
  end();
}

}  // namespace zarnu
