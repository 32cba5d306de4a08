// Our own software renderer: a 32-bit pixmap, a canvas with a clipping
// rectangle, and BMP files for screenshots. Pixels are 0xAARRGGBB words
// (little-endian bytes B, G, R, A: what SDL's ARGB8888 textures and 32-bit
// BMP files hold), so a frame goes out without conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::gui {

struct Color {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  constexpr uint32_t Pixel() const {
    return (uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
  }
};

// Inclusive on all four sides, as the window layout gives rectangles.
struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool IsValid() const { return left <= right && top <= bottom; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  Rect InsetBy(int dx, int dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }
  Rect Intersect(Rect const& o) const;
};

class Pixmap {
 public:
  Pixmap() = default;
  Pixmap(int width, int height, Color fill = {});
  int Width() const { return width; }
  int Height() const { return height; }
  Rect Bounds() const { return {0, 0, width - 1, height - 1}; }
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  uint32_t const* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
  uint32_t At(int x, int y) const { return Row(y)[x]; }
  std::vector<uint32_t> const& Pixels() const { return pixels; }
  bool operator==(Pixmap const& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }

  // A 32-bit top-down BMP; false when it cannot be written.
  bool WriteBmp(std::string const& path) const;
  // Reads what WriteBmp writes (and 24/32-bit bottom-up ones); false otherwise.
  bool ReadBmp(std::string const& path);

 private:
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class Font;

// Draws into a pixmap; everything outside the clip (and the pixmap) is left.
// Drawing coordinates are relative to the origin (a view's top-left corner
// in its window); the clip is in the pixmap's own coordinates.
class Canvas {
 public:
  explicit Canvas(Pixmap& target) : pixmap(target), clip(target.Bounds()) {}
  void SetClip(Rect r) { clip = r.Intersect(pixmap.Bounds()); }
  Rect Clip() const { return clip; }
  void SetOrigin(int x, int y) {
    originX = x;
    originY = y;
  }
  void FillRect(Rect r, Color c);
  // A one-pixel line; only horizontal and vertical lines are drawn.
  void StrokeLine(int x0, int y0, int x1, int y1, Color c);
  // The text's baseline starts at (x, y). Returns the advance in pixels.
  int DrawString(Font const& font, int x, int y, char const* text, int length, Color c);
  // Copies src with its top-left corner at (x, y).
  void Blit(Pixmap const& src, int x, int y);

 private:
  void Plot(int x, int y, uint32_t pixel) {
    x += originX;
    y += originY;
    if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
      pixmap.Row(y)[x] = pixel;
  }
  friend class Font;
  Pixmap& pixmap;
  Rect clip;
  int originX = 0;
  int originY = 0;
};

}  // namespace platform::gui
