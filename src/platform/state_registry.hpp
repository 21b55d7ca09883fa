#pragma once
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace zarnu {

// Shared state records of the process, found by their type. A record lives as
// long as the registry; it is never replaced once managed.
class StateRegistry {
 public:
  // Returns false (and keeps the old one) when a record of this type exists.
  template <class T>
  bool manage(std::shared_ptr<T> record) {
    std::lock_guard lock(mutex_);
    return records_.emplace(std::type_index(typeid(T)), std::move(record)).second;
  }

  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(std::type_index(typeid(T)));
    if (it == records_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace zarnu
