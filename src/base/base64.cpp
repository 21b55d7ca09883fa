/*
 * Decodes base64 by running whole four-symbol groups through a 256-entry lookup table. It then
 * checks the final group for padding placement, length and unused low bits before appending that
 * group's one to three bytes. Each error gives the offending byte as a number, along with its
 * offset.
 */
#include "base/base64.hpp"

#include <array>
#include <cstddef>

namespace zarnu {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Only the 64 alphabet characters get their index; every other byte, '=' included, maps to
// kInvalid.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

std::string invalid_symbol(std::string_view what, unsigned char symbol, std::size_t offset) {
  return "Invalid " + std::string(what) + " " + std::to_string(symbol) + ", offset " +
         std::to_string(offset) + ".";
}

std::uint8_t value_of(std::string_view text, std::size_t i) { return kTable[static_cast<unsigned char>(text[i])]; }

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (text.empty()) return out;

  // The last group, complete or not, may hold padding; everything before it
  // is whole groups of four symbols.
  const std::size_t remainder = text.size() % 4;
  // With 8 symbols tail is 4, so a final full group still takes the padding path; with 6 symbols
  // the last group holds 2; with 3 symbols tail is 0.
  const std::size_t tail = text.size() - (remainder == 0 ? 4 : remainder);
  // Room for the last group too, so that its bytes never move the rest.
  out.reserve(tail / 4 * 3 + 3);
  out.resize(tail / 4 * 3);

  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::uint8_t* write = out.data();
  for (std::size_t i = 0; i < tail; i += 4, write += 3) {
    const std::uint8_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], d = kTable[in[i + 3]];
    // Every valid value fits in six bits; the invalid marker does not.
    if ((a | b | c | d) & 0xC0) {
      // This scan starts at the group's first symbol and stops inside the group, at the first
      // invalid offset.
      for (std::size_t k = i;; ++k)
        if (kTable[in[k]] == kInvalid) return std::unexpected(invalid_symbol("symbol", in[k], k));
    }
    const std::uint32_t group = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
    write[0] = static_cast<std::uint8_t>(group >> 16);
    write[1] = static_cast<std::uint8_t>(group >> 8);
    write[2] = static_cast<std::uint8_t>(group);
  }

  std::array<std::uint8_t, 4> symbols{};
  std::size_t count = 0;
  std::size_t padding = 0;
  std::size_t first_pad = 0;
  for (std::size_t i = tail; i < text.size(); ++i) {
    const std::size_t in_group = i - tail;
    if (text[i] == kPad) {
      // Padding can only follow at least two symbols of its group.
      if (in_group < 2) return std::unexpected(invalid_symbol("symbol", kPad, i));
      if (padding++ == 0) first_pad = i;
      continue;
    }
    // In "AB=C" the error points at the first '=', not at the C.
    if (padding > 0) return std::unexpected(invalid_symbol("symbol", kPad, first_pad));
    const std::uint8_t v = value_of(text, i);
    if (v == kInvalid) return std::unexpected(invalid_symbol("symbol", text[i], i));
    symbols[count++] = v;
  }

  if (count < 2) return std::unexpected("Invalid input length: " + std::to_string(tail + count));
  // A short group without padding fails here: "QQ" gives 2 + 0.
  if ((count + padding) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  std::uint32_t group = 0;
  for (std::size_t k = 0; k < 4; ++k) group = (group << 6) | (k < count ? symbols[k] : 0u);
  // Two symbols carry one byte, three carry two and four carry three; unused_bits masks the low
  // bits of the 24-bit group that no byte takes.
  const std::size_t bytes = count * 6 / 8;
  const std::uint32_t unused_bits = 0xFFFFFFu >> (bytes * 8);
  // "QQ==" packs to 0x410000, masks to zero and yields the byte 0x41; "QR==" leaves 0x1000 under
  // the mask and fails on the R.
  if ((group & unused_bits) != 0) {
    const std::size_t last = tail + count - 1;
    return std::unexpected(invalid_symbol("last symbol", text[last], last));
  }
  for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
  return out;
}

}  // namespace zarnu
