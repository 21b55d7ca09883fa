#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnu {

// Cuts a modem's bytes into lines. Each byte is the character of the same
// code point, so a byte from 0x80 takes two bytes of the line's UTF-8 text.
// A CR or LF ends a line (CR LF gives one line and one empty line). A line
// whose text would pass 512 bytes is noise, not a line: it is dropped whole
// up to its line end, so no number is read out of its first part.
class ModemLineCutter {
 public:
  static constexpr std::size_t kLineLimit = 512;

  // Takes one byte; at a line end hands the line to `on_line`.
  template <class OnLine>
  void feed(std::uint8_t byte, OnLine&& on_line) {
    if (byte == '\r' || byte == '\n') {
      if (!overlong_) on_line(std::string_view(line_));
      line_.clear();
      overlong_ = false;
      return;
    }
    if (overlong_) return;
    if (line_.size() >= kLineLimit) {
      overlong_ = true;
      line_.clear();
      return;
    }
    append(byte);
  }

 private:
  void append(std::uint8_t byte);

  std::string line_;
  bool overlong_ = false;
};

}  // namespace zarnu
