// Signatures made by the minisign tool itself, checked by the updater's
// verification, and the same signatures damaged in each of their parts.
#include "os/minisign.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/base64.hpp"
#include "support/base64_encode.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_folder.hpp"

namespace zarnu::os {
namespace {

// The decoded text of a base64 file, and back.
std::string decoded(const std::string& base64) {
  // A decode failure yields an empty string rather than an error.
  auto bytes = decode_base64(base64);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Splits on newlines; a trailing newline adds no empty line, but an unterminated last line is
// kept, so "a\nb\n" and "a\nb" both give {"a", "b"}, while "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Every part gets its own newline, so joined(lines(text)) gives back any text that ends in a
// newline and has no empty last part.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += part + "\n";
  return text;
}

// The signature file with the decoded bytes of one of its lines changed.
std::string with_line_edited(const std::string& signature, std::size_t line,
                             const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  // The signature argument is base64 of the whole file; each line of it is itself base64, so the
  // line is decoded, edited, encoded again and the file encoded again around it.
  auto file = lines(decoded(signature));
  auto bytes = decode_base64(file[line]);
  edit(*bytes);
  file[line] = testing::encode_base64({bytes->data(), bytes->size()});
  return testing::encode_base64(joined(file));
}

std::string with_bit_flipped(const std::string& signature, std::size_t line, std::size_t offset) {
  // XOR with 0x01 changes exactly one bit, so the edited signature differs from the original in
  // that bit only.
  return with_line_edited(signature, line, [offset](auto& bytes) { bytes[offset] ^= 0x01; });
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::MinisignTool::available()) GTEST_SKIP() << "the minisign tool is not installed";
    package_ = folder_.path() / "package";
    testing::write_file(package_, "#!/bin/sh\necho new version\n");
    key_ = tool_.make_key("release");
    other_key_ = tool_.make_key("other");
    ASSERT_FALSE(key_.empty());
    ASSERT_FALSE(other_key_.empty());
    // The third argument true asks the tool for the legacy form; without it the signature is
    // prehashed.
    prehashed_ = tool_.sign("release", package_);
    legacy_ = tool_.sign("release", package_, true);
    ASSERT_FALSE(prehashed_.empty());
    ASSERT_FALSE(legacy_.empty());
  }

  testing::TempFolder folder_;
  testing::MinisignTool tool_{folder_.path()};
  std::filesystem::path package_;
  std::string key_, other_key_, prehashed_, legacy_;
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheTool) {
  auto prehashed = verify_minisign_file(key_, prehashed_, package_);
  EXPECT_TRUE(prehashed) << prehashed.error();
  auto legacy = verify_minisign_file(key_, legacy_, package_);
  EXPECT_TRUE(legacy) << legacy.error();

  auto signature = read_minisign_signature(prehashed_);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(signature->trusted_comment, "zarnu test release");
  EXPECT_FALSE(read_minisign_signature(legacy_)->prehashed);

  // The id is the one the tool wrote into the key file's comment.
  auto key = read_minisign_public_key(key_);
  ASSERT_TRUE(key);
  // The first line of the decoded key file must match key_id_text exactly, so the id formatting
  // follows the tool's.
  EXPECT_EQ(lines(decoded(key_))[0], "untrusted comment: minisign public key " + key_id_text(key->key_id));
}

TEST_F(Minisign, AnEmptyPackageIsSignedLikeAnyOther) {
  const auto empty = folder_.path() / "empty";
  testing::write_file(empty, "");
  // An empty package must verify in both signature forms.
  for (bool legacy : {false, true}) {
    auto verified = verify_minisign_file(key_, tool_.sign("release", empty, legacy), empty);
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

TEST_F(Minisign, RefusesEveryDamagedPart) {
  const auto other_package = folder_.path() / "other";
  testing::write_file(other_package, "#!/bin/sh\necho new version!\n");
  const auto other_signature = tool_.sign("other", package_);
  const auto trusted = lines(decoded(prehashed_));
  auto changed_comment = trusted;
  changed_comment[2] = "trusted comment: zarnu test release 2";
  // The other key's signature, relabelled with this key's id, so that only
  // the signature itself can tell.
  const auto release_id = read_minisign_public_key(key_)->key_id;
  const std::string relabelled = with_line_edited(other_signature, 1, [&release_id](auto& bytes) {
    // Bytes 0 and 1 of the decoded signature line are the algorithm, as the unknown-algorithm case
    // edits byte 1; the key id follows from byte 2, and overwriting it makes the key id check pass
    // so the signature check must fail.
    std::copy(release_id.begin(), release_id.end(), bytes.begin() + 2);
  });
  const std::string other_id_text = key_id_text(read_minisign_public_key(other_key_)->key_id);
  const std::string key_id = key_id_text(release_id);
  // The signature text comes in whole base64 groups; dropping 7 characters leaves an incomplete
  // group, so decoding fails and the expected text includes decode_base64's own error, while
  // dropping 8 keeps whole groups and fails only as a signature.
  const std::string cut = prehashed_.substr(0, prehashed_.size() - 7);

  struct Case {
    std::string what;
    std::string key;
    std::string signature;
    std::filesystem::path file;
    std::string error;
  };
  const std::string no_match = "the update package does not match its signature";
  const Case cases[] = {
      {"a changed file", key_, prehashed_, other_package, no_match},
      {"a changed file, legacy", key_, legacy_, other_package, no_match},
      {"a flipped signature byte", key_, with_bit_flipped(prehashed_, 1, 40), package_, no_match},
      {"a flipped legacy signature byte", key_, with_bit_flipped(legacy_, 1, 73), package_, no_match},
      {"a changed trusted comment", key_, testing::encode_base64(joined(changed_comment)), package_,
       "the trusted comment of the update signature does not verify"},
      {"a flipped global signature byte", key_, with_bit_flipped(prehashed_, 3, 0), package_,
       "the trusted comment of the update signature does not verify"},
      {"another key's signature", key_, other_signature, package_,
       "the update signature was made with key " + other_id_text + " but the update public key is " + key_id},
      {"another key under this key's id", key_, relabelled, package_, no_match},
      {"verified with another key", other_key_, prehashed_, package_,
       "the update signature was made with key " + key_id + " but the update public key is " + other_id_text},
      {"an unknown algorithm", key_, with_line_edited(prehashed_, 1, [](auto& bytes) { bytes[1] = 'X'; }), package_,
       "the update signature uses an unsupported algorithm"},
      {"truncated base64", key_, cut, package_, "the update signature is not valid base64: " + decode_base64(cut).error()},
      {"base64 cut at a whole group", key_, prehashed_.substr(0, prehashed_.size() - 8), package_,
       "the update signature is not a minisign signature"},
      {"a cut signature line", key_,
       testing::encode_base64(joined({trusted[0], trusted[1].substr(0, 40), trusted[2], trusted[3]})), package_,
       "the update signature is not a minisign signature"},
      {"no trusted comment", key_, testing::encode_base64(joined({trusted[0], trusted[1]})), package_,
       "the update signature is not a minisign signature"},
      {"no public key built in", "", prehashed_, package_,
       "no update public key is built in, so no update package can be verified"},
      {"a public key that is no key file", testing::encode_base64("RWQ\n"), prehashed_, package_,
       "the update public key is not a minisign public key"},
  };
  // ASSERT_FALSE stops at the first case that verifies; the streamed text names that case.
  for (const auto& c : cases) {
    auto verified = verify_minisign_file(c.key, c.signature, c.file);
    ASSERT_FALSE(verified) << c.what;
    EXPECT_EQ(verified.error(), c.error) << c.what;
  }
}

// The error takes the system's own text with its error number, the same for both signature forms.
TEST_F(Minisign, AMissingPackageFailsWithTheSystemsText) {
  for (const auto& signature : {prehashed_, legacy_}) {
    auto verified = verify_minisign_file(key_, signature, folder_.path() / "gone");
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace zarnu::os
