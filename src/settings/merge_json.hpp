#pragma once
#include "base/json/json.hpp"

namespace zarnu {

// Merges `patch` into `target` in place: where both are objects, each member
// of the patch is merged into the target's member of the same key when both
// are objects, else put under that key (added or replaced); otherwise the
// patch replaces the target. A null replaces and never deletes; arrays are
// replaced whole.
void merge_json(Json& target, Json patch);

}  // namespace zarnu
