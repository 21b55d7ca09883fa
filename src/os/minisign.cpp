/*
 * Turns the base64 texts of a minisign public key and signature into their parts, and checks a
 * file against them. Each reader decodes the outer base64, splits the result into lines and checks
 * the comment prefixes. It then decodes the data line and slices it at fixed offsets after an
 * exact size check. verify_minisign compares key ids, then verifies the signature over the file
 * (or over its BLAKE2b-512 hash when prehashed), then the global signature over the signature and
 * trusted comment. verify_minisign_file runs the two readers and the check in that order.
 */
#include "os/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/base64.hpp"

namespace zarnu::os {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kPlainAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::size_t kAlgorithmSize = 2;
// 42 bytes: two algorithm bytes, an eight-byte key id and a 32-byte public key.
constexpr std::size_t kKeyLineSize = kAlgorithmSize + 8 + 32;
// 74 bytes: two algorithm bytes, the key id and a 64-byte signature.
constexpr std::size_t kSignatureLineSize = kAlgorithmSize + 8 + 64;

// The lines of a text, each without its line end ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // For "a\r\n\nb\n" this gives "a", "" and "b". A final line end adds no empty line, since the
    // loop stops once the text is empty.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // A text of only blanks, or an empty one, trims to empty.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

template <std::size_t N>
void copy_out(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t offset) {
  // Needs offset + N bytes in from; the callers check each decoded line's exact size before
  // slicing.
  std::memcpy(to.data(), from.data() + offset, N);
}

std::string_view algorithm_of(const std::vector<std::uint8_t>& line) {
  // Only called after a size check, so the first two bytes exist.
  return {reinterpret_cast<const char*>(line.data()), kAlgorithmSize};
}

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view encoded) {
  if (trimmed(encoded).empty())
    return std::unexpected(std::string("no update public key is built in, so no update package can be verified"));
  auto file = decode_base64(trimmed(encoded));
  if (!file) return std::unexpected("the update public key is not valid base64: " + file.error());
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(text);
  const auto not_a_key = [] { return std::unexpected(std::string("the update public key is not a minisign public key")); };
  // Only the prefix of the first line is checked; the comment after it and any lines past the
  // second are ignored.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return not_a_key();
  auto key_line = decode_base64(trimmed(lines[1]));
  if (!key_line || key_line->size() != kKeyLineSize) return not_a_key();
  if (algorithm_of(*key_line) != kPlainAlgorithm)
    return std::unexpected(std::string("the update public key is not an Ed25519 minisign key"));
  MinisignPublicKey key;
  copy_out(key.key_id, *key_line, kAlgorithmSize);
  // The key id sits at bytes 2 to 9 and the key starts at byte 10.
  copy_out(key.key, *key_line, kAlgorithmSize + key.key_id.size());
  return key;
}

Result<MinisignSignature> read_minisign_signature(std::string_view encoded) {
  auto file = decode_base64(trimmed(encoded));
  if (!file) return std::unexpected("the update signature is not valid base64: " + file.error());
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(text);
  const auto not_a_signature = [] {
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  };
  // Lines past the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return not_a_signature();
  auto signature_line = decode_base64(trimmed(lines[1]));
  auto global_line = decode_base64(trimmed(lines[3]));
  if (!signature_line || signature_line->size() != kSignatureLineSize || !global_line ||
      global_line->size() != std::tuple_size_v<Ed25519Signature>) {
    return not_a_signature();
  }
  MinisignSignature signature;
  const auto algorithm = algorithm_of(*signature_line);
  // "ED" marks a signature of the hash, and "Ed" one of the file itself; any other two bytes are
  // refused.
  if (algorithm == kPrehashedAlgorithm) {
    signature.prehashed = true;
  } else if (algorithm != kPlainAlgorithm) {
    return std::unexpected(std::string("the update signature uses an unsupported algorithm"));
  }
  copy_out(signature.key_id, *signature_line, kAlgorithmSize);
  copy_out(signature.signature, *signature_line, kAlgorithmSize + signature.key_id.size());
  // Not trimmed, because the global signature covers these exact bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_out(signature.global_signature, *global_line, 0);
  return signature;
}

std::string key_id_text(const MinisignKeyId& id) {
  // The tool prints the id as a little-endian 64-bit number in hex, without
  // leading zeros.
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Walking the bytes last to first prints the little-endian number. An id of 0x2A followed by
  // seven zero bytes gives "000000000000002A", shown as "2A"; all zeros give "0".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kHex[*byte >> 4];
    text += kHex[*byte & 0x0F];
  }
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const std::filesystem::path& file) {
  // A wrong key is reported by id before the file is read at all.
  if (signature.key_id != key.key_id) {
    return std::unexpected("the update signature was made with key " + key_id_text(signature.key_id) +
                           " but the update public key is " + key_id_text(key.key_id));
  }
  // Overwritten on either branch; it keeps a read or hash error apart from a plain mismatch.
  Result<bool> file_verified = false;
  if (signature.prehashed) {
    auto hash = blake2b_512_file(file);
    if (!hash) return std::unexpected(std::move(hash.error()));
    file_verified = ed25519_verify(key.key, signature.signature, *hash);
  } else {
    file_verified = ed25519_verify_file(key.key, signature.signature, file);
  }
  if (!file_verified) return std::unexpected(std::move(file_verified.error()));
  if (!*file_verified) return std::unexpected(std::string("the update package does not match its signature"));

  // The global signature covers the signature bytes followed by the comment. An edited trusted
  // comment therefore fails here even when the file itself verifies.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key.key, signature.global_signature, signed_comment))
    return std::unexpected(std::string("the trusted comment of the update signature does not verify"));
  return {};
}

Status verify_minisign_file(std::string_view encoded_public_key, std::string_view encoded_signature,
                            const std::filesystem::path& file) {
  auto key = read_minisign_public_key(encoded_public_key);
  if (!key) return std::unexpected(std::move(key.error()));
  auto signature = read_minisign_signature(encoded_signature);
  if (!signature) return std::unexpected(std::move(signature.error()));
  // Stops at the first failure, so a bad key is reported even when the signature text is also bad.
  return verify_minisign(*key, *signature, file);
}

}  // namespace zarnu::os
