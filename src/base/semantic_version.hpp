#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zarnu {

// A Semantic Versioning 2.0.0 version: MAJOR.MINOR.PATCH, then optionally
// "-" and the pre-release part, then optionally "+" and the build part.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"
  std::string build;        // without the "+"

  // The version in its text form, pre-release and build parts included.
  std::string text() const;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence as Semantic Versioning orders versions: major, minor and patch as
// numbers, then a version with a pre-release part below the same one without,
// pre-release identifiers compared one by one (numeric ones as numbers and
// below alphanumeric ones, a shorter list below a longer one that starts the
// same). The build part takes no part, so 1.0.0+a and 1.0.0+b are equivalent.
std::weak_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace zarnu
