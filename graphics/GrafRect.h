// The display's integer geometry: 16-bit points and rectangles (x1 and y1
// are the right and bottom edges; width is x1 - x0).
#pragma once

#include <cstdint>

struct Point {
  int16_t x = 0;
  int16_t y = 0;
};

struct Rect {
  int16_t x0 = 0, y0 = 0, x1 = 1, y1 = 1;

  Rect() = default;
  Rect(int x, int y, int w, int h) { XYWH(x, y, w, h); }
  void XYWH(int x, int y, int w, int h) { XYXY(x, y, x + w, y + h); }
  void XYXY(int a, int b, int c, int d) {
    x0 = static_cast<int16_t>(a);
    y0 = static_cast<int16_t>(b);
    x1 = static_cast<int16_t>(c);
    y1 = static_cast<int16_t>(d);
  }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  void Width(int w) { x1 = static_cast<int16_t>(x0 + w); }
  void Height(int h) { y1 = static_cast<int16_t>(y0 + h); }
  int YMax() const { return y1; }
  int XMax() const { return x1; }
  int CenterX() const { return (x0 + x1) / 2; }
  void Inset(int dx, int dy) { XYXY(x0 + dx, y0 + dy, x1 - dx, y1 - dy); }
  void MoveUL(int x, int y) { XYXY(x, y, x1, y1); }
  void GrowUL(int dx, int dy) { XYXY(x0 + dx, y0 + dy, x1, y1); }
  void GrowLR(int dx, int dy) { XYXY(x0, y0, x1 + dx, y1 + dy); }
  void SizeRel(int dx, int dy) { GrowLR(dx, dy); }
  void GrowLL(int dx, int dy) { XYXY(x0 + dx, y0, x1, y1 + dy); }
};
