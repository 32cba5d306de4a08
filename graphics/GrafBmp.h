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
  std::vector<uint8_t> pixels;  // top row first, width bytes a row
  platform::gui::Color colours[256];
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest picture the display takes (a whole frame buffer's width and
// a screen of 13 pages is far below it).
constexpr int kMaxBitmapSide = 4096;

// Reads an 8-bit BMP (a recorder path, "/boot/..."); null, with the log
// line "Could not load %s" and the reason, when the file is missing, cut
// short, not 8-bit or larger than the display takes.
std::unique_ptr<IndexedBitmap> LoadBitmap(char const* path);
// The same from bytes in memory; why refused in *why when given.
std::unique_ptr<IndexedBitmap> ParseBitmap(std::vector<uint8_t> const& bytes, std::string* why);

// Writes an 8-bit indexed BMP of the bitmap with its colour table, bottom
// row first; false when the file cannot be written.
bool SaveBitmap(char const* hostPath, IndexedBitmap const& bitmap);
