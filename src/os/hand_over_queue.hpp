#pragma once
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "os/single_instance.hpp"

namespace zarnu::os {

// Where a listener puts the hand-overs it took: to the handler once one is
// set, kept until then. The lock is also held while the handler runs, so
// hand-overs reach it one at a time and in the order they came.
class HandOverQueue {
 public:
  void set_handler(std::function<void(SecondStart)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    for (auto& start : waiting_) handler_(std::move(start));
    waiting_.clear();
  }

  void deliver(SecondStart start) {
    std::lock_guard lock(mutex_);
    if (handler_) {
      handler_(std::move(start));
    } else {
      waiting_.push_back(std::move(start));
    }
  }

 private:
  std::mutex mutex_;
  std::function<void(SecondStart)> handler_;
  std::vector<SecondStart> waiting_;
};

}  // namespace zarnu::os
