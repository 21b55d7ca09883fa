#include "os/minisign.hpp"

#include <gtest/gtest.h>

namespace zarnu::os {
namespace {

TEST(MinisignKeyId, ReadsAsTheToolPrintsIt) {
  // Little-endian, upper-case hex, no leading zeros (the tool's "%" PRIX64).
  EXPECT_EQ(key_id_text({0x06, 0x72, 0x9F, 0x73, 0x26, 0x53, 0x3C, 0x04}), "43C5326739F7206");
  EXPECT_EQ(key_id_text({0xD6, 0x71, 0xD9, 0xB1, 0x4D, 0x7C, 0x6F, 0x1C}), "1C6F7C4DB1D971D6");
  EXPECT_EQ(key_id_text({}), "0");
}

}  // namespace
}  // namespace zarnu::os
