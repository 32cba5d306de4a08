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

// The OS/2 header: 16-bit sizes and a table of three-byte entries.
std::unique_ptr<IndexedBitmap> ParseOS2(std::vector<uint8_t> const& b, std::string* why) {
  uint32_t const offset = U32(b, 10);
  int const w = U16(b, 18), rows = U16(b, 20);
  if (U16(b, 22) != 1 || U16(b, 24) != 8) return Refuse(why, "not 8 bits a pixel");
  if (w <= 0 || rows <= 0 || w > kMaxBitmapSide || rows > kMaxBitmapSide)
    return Refuse(why, "size out of range");
  if (offset < 26) return Refuse(why, "colour table cut short");
  size_t const colours = std::min<size_t>((offset - 26) / 3, 256);
  size_t const stride = (static_cast<size_t>(w) + 3) & ~size_t(3);
  if (offset + stride * static_cast<size_t>(rows) > b.size())
    return Refuse(why, "pixels cut short");
  auto bmp = std::make_unique<IndexedBitmap>();
  bmp->width = w;
  bmp->height = rows;
  for (size_t i = 0; i < colours; ++i)
    bmp->colours[i] =
        platform::gui::Color{b[26 + 3 * i + 2], b[26 + 3 * i + 1], b[26 + 3 * i], 255};
  bmp->pixels.resize(static_cast<size_t>(w) * rows);
  for (int y = 0; y < rows; ++y) {
    size_t const src = offset + stride * static_cast<size_t>(rows - 1 - y);
    std::copy(b.begin() + static_cast<long>(src), b.begin() + static_cast<long>(src + w),
              bmp->pixels.begin() + static_cast<long>(y) * w);
  }
  return bmp;
}

}  // namespace

std::unique_ptr<IndexedBitmap> ParseBitmap(std::vector<uint8_t> const& b, std::string* why) {
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M' && U32(b, 14) == 12) return ParseOS2(b, why);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return Refuse(why, "not a BMP file");
  uint32_t const offset = U32(b, 10), dib = U32(b, 14);
  if (dib < 40 || 14ull + dib > b.size()) return Refuse(why, "header cut short");
  auto const w = static_cast<int32_t>(U32(b, 18));
  auto const h = static_cast<int32_t>(U32(b, 22));
  if (U16(b, 26) != 1 || U16(b, 28) != 8) return Refuse(why, "not 8 bits a pixel");
  if (U32(b, 30) != 0) return Refuse(why, "compressed");
  bool const topDown = h < 0;
  long long const rows = topDown ? -static_cast<long long>(h) : h;
  if (w <= 0 || rows <= 0 || w > kMaxBitmapSide || rows > kMaxBitmapSide)
    return Refuse(why, "size out of range");
  uint32_t colours = U32(b, 46);
  if (colours == 0) colours = 256;
  if (colours > 256) return Refuse(why, "colour table too large");
  size_t const table = 14ull + dib;
  if (table + 4ull * colours > b.size() || table + 4ull * colours > offset)
    return Refuse(why, "colour table cut short");
  size_t const stride = (static_cast<size_t>(w) + 3) & ~size_t(3);
  if (offset + stride * static_cast<size_t>(rows) > b.size())
    return Refuse(why, "pixels cut short");
  auto bmp = std::make_unique<IndexedBitmap>();
  bmp->width = w;
  bmp->height = static_cast<int>(rows);
  for (uint32_t i = 0; i < colours; ++i)
    bmp->colours[i] =
        platform::gui::Color{b[table + 4 * i + 2], b[table + 4 * i + 1], b[table + 4 * i], 255};
  bmp->pixels.resize(static_cast<size_t>(w) * rows);
  for (long long y = 0; y < rows; ++y) {
    size_t const src = offset + stride * static_cast<size_t>(topDown ? y : rows - 1 - y);
    std::copy(b.begin() + static_cast<long>(src), b.begin() + static_cast<long>(src + w),
              bmp->pixels.begin() + static_cast<long>(y * w));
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
  if (bmp == nullptr) Printf("Could not load %s (%s)", path, why.c_str());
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
  if (hostPath == nullptr || bitmap.width <= 0 || bitmap.height <= 0) return false;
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
