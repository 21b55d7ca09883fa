// The command table and the permission table's list of the system's commands
// are written apart; a command in one but not the other would answer "not
// allowed by ACL" or "not found" to a panel that has every right to call it.
#include <gtest/gtest.h>

#include <set>

#include "acl/permission_table.hpp"
#include "app/commands/dispatch_command.hpp"

namespace zarnu {
namespace {

TEST(CommandList, TheCommandTableAndThePermissionListAgree) {
  std::set<std::string_view> table;
  for (const CommandRow& row : command_table()) table.insert(row.name);
  std::set<std::string_view> granted;
  for (std::string_view name : system_commands()) granted.insert(name);
  EXPECT_EQ(table, granted);
}

}  // namespace
}  // namespace zarnu
