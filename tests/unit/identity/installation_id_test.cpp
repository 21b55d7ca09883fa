/*
 * Tests how the installation id is made and kept. new_uuid_v4 turns bytes from a RandomSource into
 * a version 4 UUID. resolve_installation_id reads the installation-id file in a folder, keeps its
 * trimmed text when valid, and otherwise writes a new UUID there. Tests pass fixed_bytes or a
 * failing source for predictable output, or os::fill_random for real ids, with a TempFolder per
 * case so no file carries over.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "identity/installation_id.hpp"
#include "os/random.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Lower-case hex in 8-4-4-4-12 groups, with the version digit 4 and a variant digit of 8, 9, a or
// b.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Fills every requested byte with one value and always succeeds.
RandomSource fixed_bytes(std::uint8_t value) {
  return [value](std::span<std::uint8_t> out) -> Status {
    std::fill(out.begin(), out.end(), value);
    return {};
  };
}

// All-ones bytes still get version nibble 4 and variant bits 10, so the third group starts with 4
// and the fourth with b. The zero case gives 4 and 8 for the same reason. Fifty real ids must
// match the pattern and all be distinct.
TEST(InstallationId, NewIdsAreVersion4WithTheVariantBits) {
  EXPECT_EQ(*new_uuid_v4(fixed_bytes(0xff)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(*new_uuid_v4(fixed_bytes(0x00)), "00000000-0000-4000-8000-000000000000");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto id = new_uuid_v4(os::fill_random);
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(std::regex_match(*id, kUuidV4)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

// The random source's error text is prefixed with the uuid message and returned instead of an id.
TEST(InstallationId, AFailingRandomSourceGivesTheUuidMessage) {
  RandomSource broken = [](std::span<std::uint8_t>) -> Status {
    return std::unexpected(std::string("Function not implemented (os error 38)"));
  };
  TempFolder folder;
  EXPECT_EQ(resolve_installation_id(folder.path(), broken).error(),
            "could not retrieve random bytes for uuid: Function not implemented (os error 38)");
}

// Content is trimmed of ASCII and Unicode white space, then kept if it is valid UTF-8 and at least
// 32 bytes long, whatever its form. A kept file is left untouched. Shorter, empty, blank or
// invalid content is replaced by a new UUID written without a line end; the 31-byte case with
// blanks shows length is counted after trimming.
TEST(InstallationId, StoredTextIsTrimmedAndKeptWhenLongEnough) {
  const std::string id32(32, 'a');
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> kept;  // none: replaced by a new id
  } cases[] = {
      {"uuid with line end", "0f8fad5b-d9cb-469f-a165-70867728950e\n", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"blanks around", " \t0f8fad5b-d9cb-469f-a165-70867728950e \r\n", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"unicode spaces around", "\xe3\x80\x80" + id32 + "\xc2\xa0\xe2\x80\xa8", id32},
      {"exactly 32 bytes of any text", id32, id32},
      {"not a uuid at all", "this is not a uuid but long enough!!", "this is not a uuid but long enough!!"},
      {"31 bytes", std::string(31, 'b'), std::nullopt},
      {"31 bytes with blanks", "  " + std::string(31, 'b') + "  ", std::nullopt},
      {"empty", "", std::nullopt},
      {"only white space", std::string(40, ' '), std::nullopt},
      {"invalid utf-8", std::string(40, 'c') + "\xff", std::nullopt},
      {"lone surrogate", std::string(40, 'c') + "\xed\xa0\x80", std::nullopt},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const auto file = folder.path() / "installation-id";
    write_file(file, c.content);
    auto id = resolve_installation_id(folder.path(), os::fill_random);
    ASSERT_TRUE(id.has_value()) << c.name;
    if (c.kept) {
      EXPECT_EQ(*id, *c.kept) << c.name;
      EXPECT_EQ(read_file(file), c.content) << c.name << ": the file keeps its content";
    } else {
      EXPECT_TRUE(std::regex_match(*id, kUuidV4)) << c.name << ": " << *id;
      EXPECT_EQ(read_file(file), *id) << c.name << ": the new id replaces the file, no line end";
    }
  }
}

// Missing parent folders are created along with the file, and a second resolution reads the stored
// id back.
TEST(InstallationId, MissingFileAndFolderAreCreated) {
  TempFolder folder;
  const auto nested = folder.path() / "share" / "app.zarnu.tiv.desktop";
  auto id = resolve_installation_id(nested, os::fill_random);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(read_file(nested / "installation-id"), *id);
  // The next process reads it back.
  EXPECT_EQ(*resolve_installation_id(nested, os::fill_random), *id);
}

// With no folder, or with a path that is a file so nothing can be written under it, resolution
// still succeeds with a fresh UUID each time.
TEST(InstallationId, WithoutAFolderOrAWritableFileEachResolutionIsNew) {
  auto first = resolve_installation_id(std::nullopt, os::fill_random);
  auto second = resolve_installation_id(std::nullopt, os::fill_random);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);

  TempFolder folder;
  write_file(folder.path() / "blocker", "x");
  auto unwritable = resolve_installation_id(folder.path() / "blocker", os::fill_random);
  ASSERT_TRUE(unwritable.has_value());
  EXPECT_TRUE(std::regex_match(*unwritable, kUuidV4));
}

}  // namespace
}  // namespace zarnu
