/*
 * Decodes argument kinds used only by framework operations, and builds the shared "not supported"
 * text; type errors name the expected kind.
 */
#include "framework_ops/operation_args.hpp"

namespace zarnu::framework_ops {

Result<double> decode_number(const Json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  // Integer JSON values pass the check too and are returned as doubles.
  return value.get<double>();
}

Result<std::vector<std::string>> decode_texts(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> texts;
  for (const Json& element : value) {
    auto text = decode_string(element);
    // The first non-string element stops decoding with its error; an empty array yields an empty
    // list.
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
}

std::string unsupported(std::string_view operation) {
  return std::string(operation) + " is not supported on this platform";
}

}  // namespace zarnu::framework_ops
