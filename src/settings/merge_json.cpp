/*
 * Merges one JSON value into another recursively, moving members out of the patch that was taken
 * by value.
 */
#include "settings/merge_json.hpp"

#include <utility>

namespace zarnu {

void merge_json(Json& target, Json patch) {
  if (!target.is_object() || !patch.is_object()) {
    target = std::move(patch);
    return;
  }
  // For example, target {"a":{"b":1,"c":2}} with patch {"a":{"b":3},"d":null} gives
  // {"a":{"b":3,"c":2},"d":null}.
  for (auto& [key, value] : patch.items()) {
    auto found = target.find(key);
    if (found != target.end() && found->is_object() && value.is_object()) {
      merge_json(*found, std::move(value));
    } else {
      target[key] = std::move(value);
    }
  }
}

}  // namespace zarnu
