/*
 * Decodes one image of an .ico file into top-down BGRA pixels plus a byte-per-pixel mask, then
 * converts it to RGBA. read_ico runs the steps in order: read_directory parses the header and
 * 16-byte entries, choose_entry picks a size, read_dib unpacks the uncompressed bitmap with its
 * palette and AND mask, and scale resizes by nearest neighbour when needed. Each offset taken from
 * the file passes a has() check before it is read, so a file cut short gives the truncated error.
 * icon_to_rgba takes alpha from the mask only when the bitmap carries none.
 */
#include "manifest/ico_reader.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace zarnu {

namespace {

constexpr std::string_view kMonochrome = "monochrome icons are not supported";
constexpr std::string_view kTruncated = "the icon data is truncated";

// Little-endian reads with bounds checks; the file comes from our own build,
// but a broken one must fail, not read past the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool has(std::size_t offset, std::size_t length) const {
    // The offset is checked first so that length <= size - offset cannot underflow, and offset +
    // length is never computed, so it cannot overflow.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  std::span<const std::uint8_t> slice(std::size_t offset, std::size_t length) const {
    return bytes_.subspan(offset, length);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct DirectoryEntry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t length = 0;
  std::uint32_t offset = 0;
};

Result<std::vector<DirectoryEntry>> read_directory(const ByteReader& file) {
  if (!file.has(0, 6)) return std::unexpected(std::string(kTruncated));
  // Reserved field 0 and type 1 mark an icon; type 2 would be a cursor file.
  if (file.u16(0) != 0 || file.u16(2) != 1) return std::unexpected(std::string("not an icon file"));
  std::size_t count = file.u16(4);
  if (count == 0) return std::unexpected(std::string("the icon file holds no image"));
  // count comes from 16 bits, so count * 16 is at most 1,048,560 and cannot overflow.
  if (!file.has(6, count * 16)) return std::unexpected(std::string(kTruncated));
  std::vector<DirectoryEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 6 + i * 16;
    auto dimension = [&](std::size_t b) -> std::uint32_t {
      std::uint8_t v = file.slice(at + b, 1)[0];
      // A stored byte of 0 means 256 pixels, as in a 256 x 256 entry.
      return v == 0 ? 256u : v;
    };
    entries.push_back({dimension(0), dimension(1), file.u32(at + 8), file.u32(at + 12)});
  }
  return entries;
}

const DirectoryEntry& choose_entry(const std::vector<DirectoryEntry>& entries, std::uint32_t width,
                                   std::uint32_t height) {
  const DirectoryEntry* best = nullptr;
  for (const auto& entry : entries) {
    if (entry.width == width && entry.height == height) return entry;
  }
  for (const auto& entry : entries) {
    bool larger = entry.width >= width && entry.height >= height;
    // Picks the narrowest entry that is at least as large on both sides; e.g. for 48 x 48 among
    // 16, 32, 64 and 256 it picks 64.
    if (larger && (!best || entry.width < best->width)) best = &entry;
  }
  if (best) return *best;
  // No entry is large enough, so the widest is taken; entries is non-empty because read_directory
  // rejects a count of 0.
  best = &entries.front();
  for (const auto& entry : entries) {
    if (entry.width > best->width) best = &entry;
  }
  return *best;
}

std::size_t row_stride(std::uint32_t width, std::uint32_t bits) {
  // Rows are padded to whole 32-bit words; e.g. width 20 at 4 bits is 80 bits, rounded up to 96,
  // so 12 bytes.
  return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

Result<IconBitmaps> read_dib(std::span<const std::uint8_t> image) {
  static constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  // PNG-compressed entries start with the PNG signature instead of a bitmap header.
  if (image.size() >= kPngSignature.size() &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin())) {
    return std::unexpected(std::string("PNG-compressed icon images are not supported"));
  }
  ByteReader dib(image);
  if (!dib.has(0, 40)) return std::unexpected(std::string(kTruncated));
  std::uint32_t header_size = dib.u32(0);
  auto width_signed = static_cast<std::int32_t>(dib.u32(4));
  auto height_signed = static_cast<std::int32_t>(dib.u32(8));
  std::uint16_t bits = dib.u16(14);
  std::uint32_t compression = dib.u32(16);
  std::uint32_t used_colours = dib.u32(32);
  // The stored height covers colour and mask rows together, so it must be even; the limits cap the
  // pixel buffers at 1024 x 1024 pixels.
  if (header_size < 40 || width_signed <= 0 || height_signed <= 0 || height_signed % 2 != 0 ||
      width_signed > 1024 || height_signed > 2048) {
    return std::unexpected(std::string("the icon bitmap header is invalid"));
  }
  if (bits == 1) return std::unexpected(std::string(kMonochrome));
  if (compression != 0) return std::unexpected(std::string("compressed icon bitmaps are not supported"));
  if (bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return std::unexpected("icon bitmaps of " + std::to_string(bits) + " bits a pixel are not supported");
  }

  auto width = static_cast<std::uint32_t>(width_signed);
  auto height = static_cast<std::uint32_t>(height_signed / 2);  // colour rows, then mask rows
  // Palette images hold used_colours entries, or 2^bits when that is 0 (16 for 4 bits); each entry
  // is 4 bytes: blue, green, red and a reserved byte.
  std::size_t palette_size = bits <= 8 ? (used_colours ? used_colours : (1u << bits)) : 0;
  std::size_t palette_at = header_size;
  std::size_t colour_at = palette_at + palette_size * 4;
  std::size_t colour_stride = row_stride(width, bits);
  // Example: a 32 x 32, 8-bit image with a 40-byte header and 256 colours puts the colour rows at
  // 1064 and the mask at 1064 + 32 * 32 = 2088, needing 2216 bytes.
  std::size_t mask_at = colour_at + colour_stride * height;
  std::size_t mask_stride = row_stride(width, 1);
  // One check on the mask's end covers the palette and colour rows before it, which is why
  // palettes over 256 entries are refused here too.
  if (palette_size > 256 || !dib.has(mask_at, mask_stride * height)) {
    return std::unexpected(std::string(kTruncated));
  }

  IconBitmaps out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4),
                  std::vector<std::uint8_t>(std::size_t{width} * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    std::size_t source_row = height - 1 - y;  // rows are stored bottom-up
    auto colour = image.subspan(colour_at + source_row * colour_stride, colour_stride);
    auto mask = image.subspan(mask_at + source_row * mask_stride, mask_stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = &out.bgra[(std::size_t{y} * width + x) * 4];
      if (bits == 32) {
        std::copy_n(&colour[x * 4], 4, pixel);
      } else if (bits == 24) {
        std::copy_n(&colour[x * 3], 3, pixel);
        // 24-bit and palette pixels carry no alpha; the 0 left here lets icon_to_rgba take alpha
        // from the mask.
        pixel[3] = 0;
      } else {
        // At 4 bits the high nibble holds the even pixel and the low nibble the odd one.
        std::size_t index = bits == 8 ? colour[x] : (colour[x / 2] >> (x % 2 ? 0 : 4)) & 0x0f;
        // An index past the palette falls back to entry 0, so the read stays inside the palette.
        if (index >= palette_size) index = 0;
        std::copy_n(&image[palette_at + index * 4], 3, pixel);
        pixel[3] = 0;
      }
      bool set = (mask[x / 8] >> (7 - x % 8)) & 1;
      out.mask[std::size_t{y} * width + x] = set ? 255 : 0;
    }
  }
  return out;
}

// Nearest-neighbour scaling: the shipped icon carries the common sizes, so this
// only runs for unusual screen settings.
IconBitmaps scale(const IconBitmaps& source, std::uint32_t width, std::uint32_t height) {
  IconBitmaps out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4),
                  std::vector<std::uint8_t>(std::size_t{width} * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    // Source coordinates come from integer division; e.g. scaling 64 down to 48 maps output row 47
    // to source row 47 * 64 / 48 = 62.
    std::size_t sy = std::size_t{y} * source.height / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::size_t sx = std::size_t{x} * source.width / width;
      std::size_t from = sy * source.width + sx;
      std::size_t to = std::size_t{y} * width + x;
      std::copy_n(&source.bgra[from * 4], 4, &out.bgra[to * 4]);
      out.mask[to] = source.mask[from];
    }
  }
  return out;
}

}  // namespace

Result<IconBitmaps> read_ico(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                 std::uint32_t height) {
  ByteReader file(bytes);
  auto entries = read_directory(file);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const DirectoryEntry& entry = choose_entry(*entries, width, height);
  // The entry's offset and length come from the file, so they are checked before slicing.
  if (!file.has(entry.offset, entry.length)) return std::unexpected(std::string(kTruncated));
  auto bitmaps = read_dib(file.slice(entry.offset, entry.length));
  if (!bitmaps) return bitmaps;
  if (bitmaps->width == width && bitmaps->height == height) return bitmaps;
  return scale(*bitmaps, width, height);
}

RgbaImage icon_to_rgba(IconBitmaps bitmaps) {
  auto& pixels = bitmaps.bgra;
  std::size_t count = std::min(pixels.size() / 4, bitmaps.mask.size());
  bool any_alpha = false;
  // Only 32-bit bitmaps can leave a non-zero alpha byte; when one does, the image's own alpha is
  // kept as it is.
  for (std::size_t i = 3; i < pixels.size(); i += 4) any_alpha = any_alpha || pixels[i] != 0;
  if (!any_alpha) {
    for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = bitmaps.mask[i] == 0 ? 255 : 0;
  }
  // Swapping bytes 0 and 2 of each pixel turns BGRA into RGBA.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return RgbaImage{bitmaps.width, bitmaps.height, std::move(pixels)};
}

}  // namespace zarnu
