#pragma once
// Signatures in the format of the minisign tool. The update settings carry a
// public key file and each release a signature file, both as base64 of the
// file's text:
//   public key:  "untrusted comment: ..." then base64("Ed" key-id public-key)
//   signature:   "untrusted comment: ..." then base64(algorithm key-id signature),
//                "trusted comment: ..." then base64(global signature)
// The algorithm "Ed" signs the file itself, "ED" its BLAKE2b-512 hash; the
// global signature signs the signature followed by the trusted comment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os/signature_crypto.hpp"

namespace zarnu::os {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  Ed25519PublicKey key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature is of the file's BLAKE2b-512 hash
  MinisignKeyId key_id{};
  Ed25519Signature signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  Ed25519Signature global_signature{};
};

// Reads the base64 text of a public key file. An empty text is refused: with
// no key built in, nothing verifies.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view encoded);

// Reads the base64 text of a signature file.
Result<MinisignSignature> read_minisign_signature(std::string_view encoded);

// The key id as the minisign tool prints it: upper-case hex of the
// little-endian number, without leading zeros.
std::string key_id_text(const MinisignKeyId& id);

// Checks that `signature` is `key`'s over the file and over its own trusted
// comment.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const std::filesystem::path& file);

// Reads both texts and verifies the file; every failure is one text.
Status verify_minisign_file(std::string_view encoded_public_key, std::string_view encoded_signature,
                            const std::filesystem::path& file);

}  // namespace zarnu::os
