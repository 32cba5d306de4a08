// The display's pictures: 8-bit indexed BMP files (the skin, the bars, the splash and the small.
#include "graphics/GrafBmp.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "RTXDebug.h"
#include "platform/storage/SystemPaths.h"

namespace {

uint32_t U32(std::vector<uint8_t> const& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::vector<uint8_t> const& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

std::unique_ptr<IndexedBitmap> Refuse(std::string* why, char const* reason) {
  if (why != nullptr) *why = reason;
  return nullptr;
}

}  // namespace

namespace {

// Run-length coded 8-bit pixels, bottom row first: a count and an index,
// or an escape (0) followed by end of row (0), end of picture (1), a
// jump (2, dx, dy) or a literal run (n >= 3 indexes, padded to a word).
// Anything running off the picture or the file ends the reading; pixels
// not reached stay zero.
void ReadRle8(std::vector<uint8_t> const& b, size_t at, IndexedBitmap& bmp) {
  int x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t v) {
    if (x < bmp.width && y < bmp.height)
      bmp.pixels[static_cast<size_t>(bmp.height - 1 - y) * bmp.width + x] = v;
    ++x;
  };
  while (at + 1 < b.size() && y < bmp.height) {
    uint8_t const n = b[at], v = b[at + 1];
    at += 2;
    if (n > 0) {
      for (int i = 0; i < n; ++i) put(v);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return;
    } else if (v == 2) {
      if (at + 1 >= b.size()) return;
      x += b[at];
      y += b[at + 1];
      at += 2;
    } else {
      if (at + v > b.size()) return;
      for (int i = 0; i < v; ++i) put(b[at + i]);
      at += (v + 1u) & ~1u;
    }
  }
}

}  // namespace

std::unique_ptr<IndexedBitmap> ParseBitmap(std::vector<uint8_t> const& b, std::string* why) {
  if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') return Refuse(why, "not a BMP file");
  uint32_t const offset = U32(b, 10), dib = U32(b, 14);
  bool const os2 = dib == 12;
  // Longer Windows headers (the V4 and V5 kinds today's tools write) open
  // with the same 40 bytes, so they are read as the 40-byte one.
  if (!os2 && dib < 40) return Refuse(why, "unknown header");
  if (14ull + dib > b.size()) return Refuse(why, "header cut short");
  long long w, h;
  int bits;
  uint32_t compression = 0;
  if (os2) {
    w = U16(b, 18);
    h = U16(b, 20);
    bits = U16(b, 24);
  } else {
    w = static_cast<int32_t>(U32(b, 18));
    h = static_cast<int32_t>(U32(b, 22));
    bits = U16(b, 28);
    compression = U32(b, 30);
  }
  if (compression > 2) return Refuse(why, "unknown compression");
  bool const topDown = h < 0;
  long long const rows = topDown ? -h : h;
  // Bounded by the display's biggest picture, though the format allows
  // more: a damaged header must not ask for gigabytes.
  if (w <= 0 || rows <= 0 || w > kMaxBitmapSide || rows > kMaxBitmapSide)
    return Refuse(why, "size out of range");
  // The colour table fills the space between the header and the pixels.
  size_t const table = 14ull + dib, entry = os2 ? 3 : 4;
  if (offset < table || offset > b.size()) return Refuse(why, "colour table cut short");
  size_t const colours = std::min<size_t>((offset - table) / entry, 256);
  auto bmp = std::make_unique<IndexedBitmap>();
  bmp->width = static_cast<int>(w);
  bmp->height = static_cast<int>(rows);
  bmp->bitsPerPixel = bits == 24 ? 32 : 8;
  bmp->colourCount = static_cast<int>(colours);
  for (size_t i = 0; i < colours; ++i) {
    size_t const e = table + entry * i;
    // Named red, green, blue here; the card's byte order is the screen's
    // business.
    bmp->colours[i] = platform::gui::Color{b[e + 2], b[e + 1], b[e], 255};
  }
  size_t const bytes = bmp->bitsPerPixel / 8;
  bmp->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(rows) * bytes, 0);
  if (compression == 1 && bits == 8) {
    ReadRle8(b, offset, *bmp);
    bmp->pixelsRead = true;
  } else if (compression == 0 && (bits == 8 || bits == 24)) {
    size_t const used = static_cast<size_t>(w) * (bits / 8);
    size_t const stride = (used + 3) & ~size_t(3);
    if (offset + stride * static_cast<size_t>(rows) > b.size())
      return Refuse(why, "pixels cut short");
    for (long long y = 0; y < rows; ++y) {
      size_t const src = offset + stride * static_cast<size_t>(topDown ? y : rows - 1 - y);
      uint8_t* const dst = bmp->pixels.data() + static_cast<size_t>(y) * w * bytes;
      if (bits == 8) {
        std::copy(b.begin() + static_cast<long>(src), b.begin() + static_cast<long>(src + used),
                  dst);
      } else {
        // Blue, green, red in the file; blue, green, red, alpha in memory.
        for (long long x = 0; x < w; ++x) {
          std::copy_n(b.begin() + static_cast<long>(src + 3 * x), 3, dst + 4 * x);
          dst[4 * x + 3] = 255;
        }
      }
    }
    bmp->pixelsRead = true;
  }
  return bmp;
}

std::unique_ptr<IndexedBitmap> LoadBitmap(char const* path) {
  std::string why = "cannot be read";
  std::unique_ptr<IndexedBitmap> bmp;
  std::ifstream in(platform::SystemPaths::ToHost(path), std::ios::binary);
  if (in) {
    in.seekg(0, std::ios::end);
    auto const size = static_cast<long long>(in.tellg());
    // A skin picture is a few MB; anything far larger is not one of ours.
    if (size < 0 || size > 64ll << 20) {
      why = "too large";
    } else {
      in.seekg(0);
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      in.read(reinterpret_cast<char*>(bytes.data()), size);
      bmp = ParseBitmap(bytes, &why);
    }
  }
  // The frame buffer is 8-bit indexed: a true-colour picture has no
  // indexes for it, so its pixels stay zero and the pages leave it out.
  if (bmp != nullptr && bmp->bitsPerPixel != 8) {
    std::fill(bmp->pixels.begin(), bmp->pixels.end(), 0);
    bmp->pixelsRead = false;
  }
  if (bmp == nullptr) {
    Printf("Could not load %s (%s)", path, why.c_str());
  } else if (!bmp->pixelsRead) {
    Printf("Could not read the pixels of %s (not 8 bits a pixel or not run-length coded)", path);
  }
  return bmp;
}

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

bool SaveBitmap(char const* hostPath, IndexedBitmap const& bitmap) {
  // Only indexed pictures: a true-colour header without its pixel rows
  // would be a broken file.
  if (hostPath == nullptr || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.bitsPerPixel != 8)
    return false;
  // Rows are padded to four bytes, as every reader expects.
  uint32_t const stride = (static_cast<uint32_t>(bitmap.width) + 3) & ~3u;
  uint32_t const offset = 14 + 40 + 256 * 4;
  uint32_t const image = stride * static_cast<uint32_t>(bitmap.height);
  std::vector<uint8_t> b;
  b.reserve(offset + image);
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + image);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  // The pixel counts, not one less: a header one short would make every
  // other reader drop the last row and column.
  Put32(b, static_cast<uint32_t>(bitmap.width));
  Put32(b, static_cast<uint32_t>(bitmap.height));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, image);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 256);
  Put32(b, 256);
  for (platform::gui::Color const& c : bitmap.colours) {
    b.push_back(c.blue);
    b.push_back(c.green);
    b.push_back(c.red);
    b.push_back(0);
  }
  for (int y = bitmap.height - 1; y >= 0; --y) {
    auto const row = bitmap.pixels.begin() + static_cast<long>(y) * bitmap.width;
    b.insert(b.end(), row, row + bitmap.width);
    b.resize(b.size() + (stride - static_cast<uint32_t>(bitmap.width)), 0);
  }
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<char const*>(b.data()), static_cast<long>(b.size()));
  return static_cast<bool>(out);
}
