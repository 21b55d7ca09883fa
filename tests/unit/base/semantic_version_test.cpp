#include "base/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace zarnu {
namespace {

SemanticVersion version(std::string_view text) {
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersionPrecedence, FollowsTheOrderOfTheStandard) {
  // Each one ranks below the next.
  const std::vector<std::string_view> ascending = {
      "0.9.99",        "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",         "1.0.1",            "1.2.0",      "1.10.0",
      "2.0.0-0",       "2.0.0",        "9.9.9",         "10.0.0",           "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(compare_precedence(version(ascending[i]), version(ascending[i + 1])) < 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_precedence(version(ascending[i + 1]), version(ascending[i])) > 0)
        << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemanticVersionPrecedence, IgnoresTheBuildPart) {
  EXPECT_TRUE(compare_precedence(version("1.0.0+a"), version("1.0.0+b")) == 0);
  EXPECT_TRUE(compare_precedence(version("1.0.0-rc.1+7"), version("1.0.0-rc.1")) == 0);
  EXPECT_TRUE(compare_precedence(version("1.0.0-10"), version("1.0.0-10")) == 0);
}

}  // namespace
}  // namespace zarnu
