#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace zarnu {

// What the listener answers to one request.
struct HttpReply {
  int status = 500;
  std::string body;  // plain text; empty for the discarded requests
};

// One complete request, parked by a server thread until the listener answers it.
struct QueuedRequest {
  std::string target;
  std::promise<HttpReply> reply;
};

// Hands requests from the server's threads to the listener, one at a time.
// Once closed, every request still waiting and every later one gets the
// empty status-500 reply.
class HttpRequestQueue {
 public:
  // Returns the future of the reply; already answered when the queue is closed.
  std::future<HttpReply> push(std::string target);
  // Waits up to `wait` for the next request.
  std::unique_ptr<QueuedRequest> pop(std::chrono::milliseconds wait);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::unique_ptr<QueuedRequest>> requests_;
  bool closed_ = false;
};

}  // namespace zarnu
