/*
 * Loads one of the program's icon resources at the system's icon size and returns its colour
 * pixels as 32-bit BGRA, top row first. When no pixel has a non-zero alpha byte, the mask bitmap
 * is read as well and kept as one byte per pixel. IconParts holds the icon and the two bitmaps
 * that GetIconInfo creates, and frees them on every return path.
 */
#include "os/program_icon.hpp"

#include <windows.h>

#include "os/os_error.hpp"

namespace zarnu::os {

namespace {

std::unexpected<std::string> last_error() {
  return std::unexpected(os_error_text(static_cast<int>(::GetLastError())));
}

// The icon's bitmaps; deleted with the icon on every path.
struct IconParts {
  HICON icon = nullptr;
  ICONINFO info{};
  IconParts() = default;
  IconParts(const IconParts&) = delete;
  IconParts& operator=(const IconParts&) = delete;
  ~IconParts() {
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    if (icon) ::DestroyIcon(icon);
  }
};

struct ScreenDc {
  HDC dc = ::CreateCompatibleDC(nullptr);
  ScreenDc() = default;
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc) ::DeleteDC(dc);
  }
};

// All rows of a bitmap as 32-bit pixels, top row first.
Result<std::vector<std::uint8_t>> read_pixels(HBITMAP bitmap, int width, int height) {
  ScreenDc screen;
  if (!screen.dc) return last_error();
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  // A negative height makes GetDIBits return the rows top-down.
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  // Four bytes per pixel, so a 32 by 32 icon takes 4096 bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const int rows = ::GetDIBits(screen.dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format, DIB_RGB_COLORS);
  if (rows < height) return last_error();
  return pixels;
}

}  // namespace

Result<IconDevicePixels> load_program_icon(int id) {
  int width = ::GetSystemMetrics(SM_CXICON);
  int height = ::GetSystemMetrics(SM_CYICON);
  // A zero metric falls back to 32 pixels.
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;

  IconParts parts;
  HANDLE loaded = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, width, height,
                               LR_DEFAULTCOLOR);
  if (!loaded || loaded == INVALID_HANDLE_VALUE) return last_error();
  parts.icon = static_cast<HICON>(loaded);
  if (!::GetIconInfo(parts.icon, &parts.info)) return last_error();
  // Without a colour bitmap the icon has only a mask, and no BGRA pixels can be read.
  if (!parts.info.hbmColor) return std::unexpected(std::string("monochrome icons are not supported"));

  auto colour = read_pixels(parts.info.hbmColor, width, height);
  if (!colour) return std::unexpected(colour.error());
  IconDevicePixels icon{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(*colour), {}};

  bool any_alpha = false;
  // Byte 3 of each pixel is alpha, and the scan stops at the first non-zero one.
  for (std::size_t i = 3; i < icon.bgra.size() && !any_alpha; i += 4) any_alpha = icon.bgra[i] != 0;
  if (!any_alpha && parts.info.hbmMask) {
    auto mask = read_pixels(parts.info.hbmMask, width, height);
    if (!mask) return std::unexpected(mask.error());
    icon.mask.reserve(mask->size() / 4);
    // Keeps the first byte of each 32-bit mask pixel, so 4096 mask bytes become 1024 values, one
    // per pixel.
    for (std::size_t i = 0; i < mask->size(); i += 4) icon.mask.push_back((*mask)[i]);
  }
  return icon;
}

}  // namespace zarnu::os
