#pragma once
// The primitives behind minisign signatures: Ed25519 verification and the
// BLAKE2b-512 hash, from the OS backend's crypto library.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace zarnu::os {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Blake2b512 = std::array<std::uint8_t, 64>;

// True when `signature` is `key`'s signature of `message`.
bool ed25519_verify(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                    std::span<const std::uint8_t> message);

// The same over a file's whole content, which is mapped rather than read into
// memory. The error is os_error_text's.
Result<bool> ed25519_verify_file(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                                 const std::filesystem::path& file);

// The unkeyed 64-byte BLAKE2b hash of a file, read in pieces. The error is
// os_error_text's.
Result<Blake2b512> blake2b_512_file(const std::filesystem::path& file);

}  // namespace zarnu::os
