#pragma once
// The one result vocabulary of the program. An error is the text that the
// panel or the log sees; nothing throws across a module boundary.
#include <expected>
#include <string>

namespace zarnu {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

}  // namespace zarnu
