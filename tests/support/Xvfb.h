// The X tools the window tests drive their X server (XvfbServer.h) with,
// and xwd dumps read back as pixmaps: the tests compare what a real window
// shows with the headless render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/Pixmap.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"

namespace testsupport {

// An xwd dump (ZPixmap, 24 or 32 bits a pixel) as a pixmap.
inline bool ReadXwd(std::string const& path, platform::gui::Pixmap* out) {
  std::vector<unsigned char> const d = ReadBytes(path);
  if (d.size() < 100) return false;
  uint32_t const headerSize = Be32(d, 0), format = Be32(d, 8), width = Be32(d, 16),
                 height = Be32(d, 20), byteOrder = Be32(d, 28), bpp = Be32(d, 44),
                 stride = Be32(d, 48), red = Be32(d, 56), green = Be32(d, 60), blue = Be32(d, 64),
                 colours = Be32(d, 76);
  size_t const data = headerSize + size_t(colours) * 12;
  if (format != 2 || (bpp != 32 && bpp != 24) || d.size() < data + size_t(stride) * height)
    return false;
  auto shift = [](uint32_t mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) mask >>= 1, s++;
    return s;
  };
  platform::gui::Pixmap p(static_cast<int>(width), static_cast<int>(height));
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      unsigned char const* q = &d[data + size_t(y) * stride + size_t(x) * (bpp / 8)];
      uint32_t v = 0;
      for (uint32_t i = 0; i < bpp / 8; i++)
        v |= uint32_t(q[i]) << (byteOrder == 0 ? 8 * i : 8 * (bpp / 8 - 1 - i));
      platform::gui::Color c{static_cast<uint8_t>((v & red) >> shift(red)),
                             static_cast<uint8_t>((v & green) >> shift(green)),
                             static_cast<uint8_t>((v & blue) >> shift(blue)), 255};
      p.Row(static_cast<int>(y))[x] = c.Pixel();
    }
  *out = std::move(p);
  return true;
}

}  // namespace testsupport
