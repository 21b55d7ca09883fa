/*
 * A locked queue that hands listener requests to one consumer and returns each reply through a
 * promise. push queues the target and gives back its future. pop waits a bounded time for one
 * request. close stops new pushes and answers every pending request with an empty HttpReply.
 */
#include "callerid/http_request_queue.hpp"

namespace zarnu {

std::future<HttpReply> HttpRequestQueue::push(std::string target) {
  auto request = std::make_unique<QueuedRequest>();
  request->target = std::move(target);
  auto reply = request->reply.get_future();
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      requests_.push_back(std::move(request));
      arrived_.notify_one();
      return reply;
    }
  }
  // Once closed, the request is answered at once with an empty reply, outside the lock.
  request->reply.set_value(HttpReply{});
  return reply;
}

std::unique_ptr<QueuedRequest> HttpRequestQueue::pop(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // On timeout with nothing queued, wait_for returns false and the caller gets nullptr.
  if (!arrived_.wait_for(lock, wait, [this] { return !requests_.empty(); })) return nullptr;
  auto request = std::move(requests_.front());
  requests_.pop_front();
  return request;
}

void HttpRequestQueue::close() {
  std::deque<std::unique_ptr<QueuedRequest>> discarded;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    discarded.swap(requests_);
  }
  // The discarded promises are fulfilled only after the lock is released.
  for (auto& request : discarded) request->reply.set_value(HttpReply{});
}

}  // namespace zarnu
