// Feeds bytes to the display's BMP reader as the contents of a skin or
// splash picture (a custom splash is the user's own file): whatever it
// accepts has the size it claims (one byte a pixel, four for a 24-bit
// file) and a size the display can hold. A run-length picture, or one of a
// depth the reader leaves blank, can hold more pixels than the file has
// bytes, so that is no fault.
#include <cstdlib>
#include <vector>

#include "graphics/GrafBmp.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::vector<uint8_t> const bytes(data, data + size);
  std::string why;
  auto bmp = ParseBitmap(bytes, &why);
  if (bmp == nullptr) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (bmp->width <= 0 || bmp->height <= 0 || bmp->width > kMaxBitmapSide ||
      bmp->height > kMaxBitmapSide || (bmp->bitsPerPixel != 8 && bmp->bitsPerPixel != 32) ||
      bmp->pixels.size() != static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height) *
                                static_cast<size_t>(bmp->bitsPerPixel / 8))
    std::abort();
  unsigned sum = 0;
  for (uint8_t p : bmp->pixels) sum += p;  // every pixel readable
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
