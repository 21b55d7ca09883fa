/*
 * Encodes each byte as its own code point in UTF-8: 0xE9 becomes C3 A9.
 */
#include "callerid/modem_lines.hpp"

namespace zarnu {

void ModemLineCutter::append(std::uint8_t byte) {
  if (byte < 0x80) {
    line_ += static_cast<char>(byte);
  } else {
    line_ += static_cast<char>(0xC0 | (byte >> 6));
    line_ += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

}  // namespace zarnu
