/*
 * Tests that StateRegistry holds at most one shared record per type. try_get returns null until
 * manage succeeds, and a second manage for the same type returns false and keeps the first record.
 */
#include <gtest/gtest.h>

#include "platform/state_registry.hpp"

namespace zarnu {
namespace {

struct Counter {
  int value = 0;
};

TEST(StateRegistry, KeepsTheFirstRecordOfEachType) {
  StateRegistry registry;
  EXPECT_EQ(registry.try_get<Counter>(), nullptr);
  EXPECT_TRUE(registry.manage(std::make_shared<Counter>(Counter{1})));
  EXPECT_FALSE(registry.manage(std::make_shared<Counter>(Counter{2})));
  ASSERT_NE(registry.try_get<Counter>(), nullptr);
  EXPECT_EQ(registry.try_get<Counter>()->value, 1);
}

}  // namespace
}  // namespace zarnu
