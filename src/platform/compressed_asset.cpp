/*
 * Decompresses a whole brotli stream in one call. All input is fed at once, and output is drained
 * through a 16 KiB buffer until the decoder reports an end state.
 */
#include "platform/compressed_asset.hpp"

#include <brotli/decode.h>

#include <memory>

namespace zarnu {

Result<std::string> decompress_brotli(std::span<const std::uint8_t> compressed) {
  struct DecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
  };
  // DecoderFree destroys the decoder on every return path.
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::unexpected(std::string("cannot create the brotli decoder"));
  std::string output;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::uint8_t buffer[16384];
  for (;;) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    // Output is appended before the result is checked, because the last chunk arrives together
    // with SUCCESS.
    output.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes left over after the end of the stream are treated as an error, not ignored.
      if (available_in != 0) return std::unexpected(std::string("trailing bytes after the brotli stream"));
      return output;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Since all input was given up front, a request for more input means the stream ended early.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return std::unexpected(std::string("truncated brotli stream"));
    return std::unexpected(std::string("corrupt brotli stream: ") +
                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

}  // namespace zarnu
