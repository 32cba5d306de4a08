// Our own software renderer: a 32-bit pixmap, a canvas with a clipping rectangle.
#include "platform/gui/Pixmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gui/Font.h"

namespace platform::gui {

// Edges are inclusive, so rectangles that share no pixel give a reversed result: right 9 against
// left 20 yields left 20, right 9. Test IsValid before using Width, which would be -10 here.
Rect Rect::Intersect(Rect const& o) const {
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
          std::min(bottom, o.bottom)};
}

// The members are initialised in their declaration order, so the pixel count uses the clamped
// sizes; a negative size gives an empty pixmap.
Pixmap::Pixmap(int w, int h, Color fill)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      pixels(static_cast<size_t>(width) * height, fill.Pixel()) {}

namespace {

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
// Lowest byte first by shifting, whatever the machine's own byte order.
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t Get16(unsigned char const* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(unsigned char const* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool Pixmap::WriteBmp(std::string const& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // Four-byte pixels keep every row a multiple of four bytes, so no row padding is written or
  // counted.
  uint32_t const imageSize = static_cast<uint32_t>(pixels.size() * 4);
  unsigned char header[54] = {'B', 'M'};
  Put32(header + 2, 54 + imageSize);
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<uint32_t>(width));
  Put32(header + 22, static_cast<uint32_t>(-height));  // top-down
  Put16(header + 26, 1);
  Put16(header + 28, 32);
  Put32(header + 34, imageSize);
  Put32(header + 38, 2835);
  Put32(header + 42, 2835);
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  for (int y = 0; ok && y < height; y++) {
    unsigned char row[4];
    for (int x = 0; ok && x < width; x++) {
      Put32(row, At(x, y));
      ok = std::fwrite(row, 1, 4, f) == 4;
    }
  }
  // fclose comes first in the test so that the file is closed even after a failed write, and a
  // failed final flush also gives false.
  return std::fclose(f) == 0 && ok;
}

bool Pixmap::ReadBmp(std::string const& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t const offset = Get32(&data[10]);
  int32_t const w = static_cast<int32_t>(Get32(&data[18]));
  int32_t h = static_cast<int32_t>(Get32(&data[22]));
  uint32_t const bpp = Get16(&data[28]);
  bool const topDown = h < 0;
  if (topDown) h = -h;
  // These limits keep stride * h at or below 2^30.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || (bpp != 24 && bpp != 32)) return false;
  // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  size_t const stride = ((static_cast<size_t>(w) * (bpp / 8)) + 3) & ~size_t(3);
  // The offset is compared first, as the unsigned subtraction would wrap for one past the end.
  if (offset > data.size() || data.size() - offset < stride * h) return false;
  // Filled aside, so a failed read leaves this pixmap as it was.
  Pixmap p(w, h);
  for (int y = 0; y < h; y++) {
    unsigned char const* row = &data[offset + stride * (topDown ? y : h - 1 - y)];
    for (int x = 0; x < w; x++) {
      unsigned char const* px = row + x * (bpp / 8);
      // Alpha is set to 255 whatever a 32-bit file holds in its fourth byte.
      p.Row(y)[x] = 0xFF000000u | (px[2] << 16) | (px[1] << 8) | px[0];
    }
  }
  *this = std::move(p);
  return true;
}

void Canvas::FillRect(Rect r, Color c) {
  // The clip is in pixmap coordinates, so the origin is added before intersecting.
  r = {r.left + originX, r.top + originY, r.right + originX, r.bottom + originY};
  Rect const a = r.Intersect(clip);
  if (!a.IsValid()) return;
  uint32_t const pixel = c.Pixel();
  for (int y = a.top; y <= a.bottom; y++) std::fill_n(pixmap.Row(y) + a.left, a.Width(), pixel);
}

// Ends are sorted because FillRect drops a reversed rectangle; both ends are drawn, so 0 to 9 is
// ten pixels.
void Canvas::StrokeLine(int x0, int y0, int x1, int y1, Color c) {
  if (x0 == x1)
    FillRect({x0, std::min(y0, y1), x0, std::max(y0, y1)}, c);
  else if (y0 == y1)
    FillRect({std::min(x0, x1), y0, std::max(x0, x1), y0}, c);
}

int Canvas::DrawString(Font const& font, int x, int y, char const* text, int length, Color c) {
  return font.Draw(*this, x, y, text, length, c.Pixel());
}

void Canvas::Blit(Pixmap const& src, int x, int y) {
  x += originX;
  y += originY;
  // Clipping also picks the source part: a 4 x 4 picture at (8, -2) on a 10 x 8 pixmap leaves
  // columns 8 to 9, rows 0 to 1, copied from source column 0, row 2.
  Rect const a = Rect{x, y, x + src.Width() - 1, y + src.Height() - 1}.Intersect(clip);
  if (!a.IsValid()) return;
  for (int row = a.top; row <= a.bottom; row++)
    std::memcpy(pixmap.Row(row) + a.left, src.Row(row - y) + (a.left - x),
                static_cast<size_t>(a.Width()) * 4);
}

}  // namespace platform::gui
