/*
 * Converts a SecondStart to and from a flat byte string: a little-endian 32-bit argument count,
 * then each argument and then the working folder, each written as a little-endian 32-bit length
 * followed by its bytes. Decoding checks every length against the bytes that remain, so a short or
 * padded message fails as "malformed hand-over".
 */
#include "os/single_instance.hpp"

#include <cstdint>

namespace zarnu::os {

namespace {

constexpr std::size_t kMaxArgs = 65536;

// The least significant byte goes first, so 258 becomes the bytes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

struct Reader {
  std::string_view rest;
  bool take_u32(std::uint32_t& value) {
    if (rest.size() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(rest[i])} << (8 * i);
    rest.remove_prefix(4);
    return true;
  }
  bool take_text(std::string& text) {
    std::uint32_t size = 0;
    if (!take_u32(size) || rest.size() < size) return false;
    text.assign(rest.substr(0, size));
    rest.remove_prefix(size);
    return true;
  }
};

}  // namespace

std::string encode_second_start(const SecondStart& start) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(start.args.size()));
  for (const auto& arg : start.args) put_text(out, arg);
  put_text(out, start.cwd);
  return out;
}

Result<SecondStart> decode_second_start(std::string_view bytes) {
  Reader reader{bytes};
  std::uint32_t count = 0;
  // Every element takes at least its four length bytes.
  if (!reader.take_u32(count) || count > kMaxArgs || count > reader.rest.size() / 4) return std::unexpected(std::string("malformed hand-over"));
  SecondStart start;
  start.args.resize(count);
  for (auto& arg : start.args) {
    if (!reader.take_text(arg)) return std::unexpected(std::string("malformed hand-over"));
  }
  // Bytes left over after the folder also make the message malformed.
  if (!reader.take_text(start.cwd) || !reader.rest.empty()) {
    return std::unexpected(std::string("malformed hand-over"));
  }
  return start;
}

}  // namespace zarnu::os
