// The display's pictures: 8-bit indexed BMP files (the skin, the bars, the
// splash and the small pictures) read into a bitmap and its colour table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Pixmap.h"

struct IndexedBitmap {
  int width = 0;
  int height = 0;
  // 8: one index a pixel; 32: blue, green, red, alpha (a 24-bit file).
  int bitsPerPixel = 8;
  // False when the file's pixels are of a kind not read (the bitmap is
  // then all zero, of the file's size).
  bool pixelsRead = false;
  std::vector<uint8_t> pixels;  // top row first, width x bytes a pixel a row
  platform::gui::Color colours[256];
  // How many entries of colours the file's table gave (none for 24 bits).
  int colourCount = 0;
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest picture the display takes (a whole frame buffer's width and
// a screen of 13 pages is far below it).
constexpr int kMaxBitmapSide = 4096;

// Reads a BMP for the display (a recorder path, "/boot/..."): 8-bit pixels
// with their colour table; a 24-bit file becomes a 32-bit picture of its
// size left all zero (the display's pages take indexes, not colours), like
// other depths it cannot read. Null, with the log line "Could not load %s"
// and the reason, when the file is missing, cut short, of an unknown header
// or compression, or larger than the display takes.
std::unique_ptr<IndexedBitmap> LoadBitmap(char const* path);
// A BMP from bytes in memory, Windows or OS/2 header: 8-bit pixels plain
// or run-length coded, 24-bit ones into a 32-bit bitmap; other depths and
// 4-bit run-length coding give an all-zero bitmap of the file's size.
// Why refused in *why when given.
std::unique_ptr<IndexedBitmap> ParseBitmap(std::vector<uint8_t> const& bytes, std::string* why);

// Writes an 8-bit indexed BMP of the bitmap with its colour table, bottom
// row first; false when the file cannot be written.
bool SaveBitmap(char const* hostPath, IndexedBitmap const& bitmap);
