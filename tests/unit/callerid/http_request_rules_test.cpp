/*
 * Checks number_from_request_target against request targets, each paired with the normalised
 * number it should give or with nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "callerid/http_request_rules.hpp"

namespace zarnu {
namespace {

// Only the first pair named phone or number counts: in the sixth case number=1 comes first and is
// too short, so nothing results although the later phone value is valid.
TEST(HttpRequestTarget, TakesTheFirstPhoneOrNumberPair) {
  struct Case {
    const char* target;
    std::optional<std::string> number;
  };
  const std::vector<Case> cases = {
      {"/call?phone=%2B98%20912%20123%204567", "09121234567"},
      {"/call?phone=+98+912+123+4567", "09121234567"},
      {"/x/y?a=1&&number=09121234567&phone=1", "09121234567"},
      {"/call?phone=%DB%B0%DB%B9%DB%B1%DB%B2%DB%B1%DB%B2%DB%B3%DB%B4%DB%B5%DB%B6%DB%B7", "09121234567"},
      {"/call?phone=%E0%80%B0%E0%80%B9121234567", "121234567"},  // overlong forms are no digits
      {"/call?number=1&phone=09121234567", std::nullopt},
      {"/call#phone=09121234567", std::nullopt},
      {"*", std::nullopt},
      {":99999/?phone=09121234567", std::nullopt},  // no URL: the port is out of range
  };
  for (const auto& c : cases) EXPECT_EQ(number_from_request_target(c.target), c.number) << c.target;
}

}  // namespace
}  // namespace zarnu
