#pragma once
#include <nlohmann/json.hpp>

namespace zarnu {
// One JSON value type for the whole program. Ordered, because replies must keep
// the key order in which a record declares its fields.
using Json = nlohmann::ordered_json;
}
