// The display skin's stand-in: the shipped unit's pictures do not exist here.
#include "sim/skin/Skin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gui/SkinGlyphs.h"
#include "platform/gui/Font.h"
#include "platform/gui/Pixmap.h"

namespace sim::skin {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Index -> colour. The display's own indices first, a grey ramp elsewhere.
std::vector<Rgb> Palette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) {
    auto const v = static_cast<uint8_t>(i);
    p[i] = {v, v, static_cast<uint8_t>(v / 2 + 64)};
  }
  p[0] = {0, 0, 0};
  p[4] = {255, 255, 255};    // text and the play cursor
  p[39] = {150, 240, 150};   // light green bar
  p[47] = {40, 40, 48};      // separators, dark fill
  p[58] = {0, 170, 200};     // cyan bar
  p[67] = {140, 230, 240};   // light cyan bar
  p[97] = {255, 140, 0};     // the reference mark
  p[105] = {30, 160, 60};    // green bar
  p[166] = {70, 70, 140};    // the edit range
  p[175] = {240, 120, 120};  // light red bar, highlight
  p[199] = {120, 120, 120};  // waveform of an offline track
  p[219] = {200, 30, 30};    // red bar
  p[250] = {190, 190, 190};  // light grey bar
  p[251] = {130, 130, 130};  // grey bar
  p[254] = {250, 250, 210};  // the waveform
  p[255] = {16, 16, 24};     // background
  return p;
}

struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
  Picture(int w, int h, uint8_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {  // x1, y1 exclusive
    int const left = std::max(0, x0), right = std::min(width, x1);
    if (left >= right) return;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      std::fill_n(pixels.begin() + long(y) * width + left, right - left, c);
  }
};

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

bool Write(std::filesystem::path const& path, Picture const& pic, bool overwrite) {
  std::error_code ec;
  if (!overwrite && std::filesystem::exists(path, ec)) return true;
  std::filesystem::create_directories(path.parent_path(), ec);
  uint32_t const stride = (uint32_t(pic.width) + 3) & ~3u;
  uint32_t const offset = 14 + 40 + 256 * 4;
  // One buffer for every file the thread writes: a new one for each of the
  // skin's pictures faulted in megabytes of fresh memory at every first start.
  thread_local std::vector<uint8_t> b;
  b.assign({'B', 'M'});
  Put32(b, offset + stride * uint32_t(pic.height));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, uint32_t(pic.width));
  Put32(b, uint32_t(pic.height));  // bottom-up
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, stride * uint32_t(pic.height));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  for (Rgb const& c : Palette()) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  size_t at = b.size();
  b.resize(at + size_t(stride) * uint32_t(pic.height), 0);
  for (int y = pic.height - 1; y >= 0; --y, at += stride)
    std::copy_n(pic.pixels.begin() + long(y) * pic.width, pic.width, b.begin() + long(at));
  std::filesystem::path const part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(b.data()), long(b.size()));
    if (!out) return false;
  }
  std::filesystem::rename(part, path, ec);
  return !ec;
}

// The picture made only when the file is to be written: a start that finds
// the skin draws nothing.
template <class Make>
bool Write(std::filesystem::path const& path, Make const& make, bool overwrite) {
  std::error_code ec;
  if (!overwrite && std::filesystem::exists(path, ec)) return true;
  return Write(path, make(), true);
}

// One picture under two names (a model's own copy of the same skin): drawn
// once, when either is missing.
template <class Make>
bool WriteBoth(std::filesystem::path const& first, std::filesystem::path const& second,
               Make const& make, bool overwrite) {
  std::error_code ec;
  bool const needFirst = overwrite || !std::filesystem::exists(first, ec);
  bool const needSecond = overwrite || !std::filesystem::exists(second, ec);
  if (!needFirst && !needSecond) return true;
  Picture const pic = make();
  return (!needFirst || Write(first, pic, true)) && (!needSecond || Write(second, pic, true));
}

void Glyph(Picture& p, int x, int top, int w, int h, int base, int code, bool bold, int size,
           uint8_t colour);

// The right column's labels, each beside the value it names, clear of the
// value fields and lamps the display draws over the background: where the
// box starts, x in the column, the field row (15 rows apart) and the text.
struct Label {
  int boxTop, x, row;
  char const* text;
};
constexpr Label kLabels[] = {
    {0, 6, 0, "RATE"},         {0, 106, 0, "kHz"},       {0, 160, 0, "BIT"},
    {0, 6, 1, "TC"},           {0, 106, 1, "IN"},        {0, 6, 2, "EXT SYNC"},
    {0, 78, 2, "SRC"},         {0, 6, 3, "CHASE"},       {0, 78, 3, "REF"},
    {0, 6, 4, "OFFSET"},       {80, 32, 0, "VARISPEED"}, {80, 132, 0, "%"},
    {80, 32, 1, "CYCLE"},      {80, 108, 1, "AUTO IN"},  {80, 32, 2, "PUNCH"},
    {80, 108, 2, "AUTO PLAY"}, {80, 32, 3, "PRE-ROLL"},  {80, 114, 3, "SEC"},
    {80, 32, 4, "POST-ROLL"},  {80, 114, 4, "SEC"},      {160, 6, 0, "XFADE"},
    {160, 136, 0, "MS"},       {160, 6, 1, "UNDO"},      {160, 6, 2, "UNDO LEVELS"},
    {210, 6, 0, "LINK"},       {210, 6, 1, "START"},     {210, 6, 2, "IN"},
    {210, 6, 3, "REF"},        {210, 6, 4, "OUT"},       {210, 6, 5, "RANGE"},
    {210, 6, 6, "MODE"},
};
constexpr int kLabelCell = 6;
constexpr uint8_t kLabelInk = 250;

void DrawLabels(Picture& p) {
  int const column = p.width - 194;
  for (Label const& l : kLabels) {
    int const top = l.boxTop + l.row * 15 + 4;
    for (int i = 0; l.text[i] != '\0'; ++i)
      Glyph(p, column + l.x + i * kLabelCell, top, kLabelCell, 10, 8, l.text[i], false, 10,
            kLabelInk);
  }
}

// The whole screen's background: dark panels, the track region and the
// boxes of the right column lighter, laid out as the display lays them.
Picture Background(int W, int H) {
  Picture p(W, H, 47);
  int const A = W - 196;
  auto box = [&](int x, int y, int w, int h) {
    p.Fill(x, y, x + w, y + h, 255);
    p.Fill(x, y, x + w, y + 1, 166);
    p.Fill(x, y + h - 1, x + w, y + h, 166);
  };
  box(W - 194, 0, 194, 78);
  box(W - 194, 80, 194, 78);
  box(W - 194, 160, 194, 48);
  box(W - 194, 210, 194, 108);
  box(W - 194, 320, 194, H - 320);
  box(0, 0, A, 158);
  box(0, 159, A, H - 159 - 47);
  box(0, H - 45, A, 44);
  DrawLabels(p);
  return p;
}

namespace gg = grafglyphs;

// The faces the pre-drawn text is rendered from; a glyph without a face is
// a filled box, so a strip is never empty.
struct Faces {
  std::unique_ptr<platform::gui::Font> at[3][40];
  platform::gui::Font const* Get(bool bold, int size) {
    int const k = bold ? 1 : 0;
    size = std::clamp(size, 1, 39);
    if (at[k][size] == nullptr) {
      std::string const path =
          platform::gui::Font::Find(bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf");
      at[k][size] = std::make_unique<platform::gui::Font>(path, size);
    }
    return at[k][size]->IsValid() ? at[k][size].get() : nullptr;
  }
};

Faces& TheFaces() {
  static Faces faces;
  return faces;
}

// One character into the cell (x, top) w x h, its baseline at top + base.
void Glyph(Picture& p, int x, int top, int w, int h, int base, int code, bool bold, int size,
           uint8_t colour) {
  if (code == ' ') return;
  platform::gui::Font const* font = TheFaces().Get(bold, size);
  if (font == nullptr) {
    p.Fill(x + 1, top + 1, x + w - 1, top + base, colour);
    return;
  }
  // Rendered wide, then its ink centred in the cell (narrow cells hold a
  // colon or a period whose face puts the ink mid-advance). Each character
  // of a face, height and baseline is rendered once: the skin draws the
  // same digits hundreds of times.
  struct Ink {
    int wide = 0, left = 0, right = -1;
    std::vector<bool> at;  // wide x h, row by row
  };
  static std::map<std::tuple<bool, int, int, int, int>, Ink> rendered;
  auto [found, made] = rendered.try_emplace({bold, size, h, base, code});
  Ink& ink = found->second;
  if (made) {
    int const wide = 3 * size + 8;
    platform::gui::Pixmap cell(wide, h, platform::gui::Color{0, 0, 0, 255});
    platform::gui::Canvas canvas(cell);
    char const text[2] = {static_cast<char>(code), '\0'};
    canvas.DrawString(*font, 2, base, text, 1, platform::gui::Color{255, 255, 255, 255});
    uint32_t const black = platform::gui::Color{0, 0, 0, 255}.Pixel();
    ink.wide = wide;
    ink.left = wide;
    ink.at.resize(size_t(wide) * size_t(h));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < wide; ++i)
        if (cell.At(i, j) != black) {
          ink.at[size_t(j) * wide + i] = true;
          ink.left = std::min(ink.left, i), ink.right = std::max(ink.right, i);
        }
  }
  if (ink.right < 0) return;
  int const shift = ink.left - (w - (ink.right - ink.left + 1)) / 2;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int const from = i + shift;
      if (from >= 0 && from < ink.wide && ink.at[size_t(j) * ink.wide + from] && x + i < p.width &&
          top + j < p.height)
        p.pixels[size_t(top + j) * p.width + x + i] = colour;
    }
}

// A glyph strip: every code of the strip at its column, in one colour.
Picture StripPicture(gg::Strip const& s, int rows, int topOffset, uint8_t text, uint8_t back) {
  Picture p(std::max(s.Columns() + 1, 64), rows, back);
  for (int code = s.first; code <= s.last; ++code) {
    gg::Glyph const g = s.At(code);
    int const c = code == 127 ? 0x7F : code;
    if (c == 0x7F)
      p.Fill(g.x, topOffset + 1, g.x + g.width, topOffset + s.baseline, text);
    else
      Glyph(p, g.x, topOffset, g.width, s.rows, s.baseline, c, s.bold, s.pixelSize, text);
  }
  return p;
}

Picture Box(int w, int h, uint8_t fill, uint8_t edge) {
  Picture p(w, h, fill);
  p.Fill(0, 0, w, 1, edge);
  p.Fill(0, h - 1, w, h, edge);
  p.Fill(0, 0, 1, h, edge);
  p.Fill(w - 1, 0, w, h, edge);
  return p;
}

// The small pictures of pages 1 and 2: glyph strips, the LCD's cells and
// bezel, the timecode digits, the meters' digit cells, the track labels,
// the boxes of the background task, the performance panel and the clock.
bool WritePictures(std::filesystem::path const& root, bool overwrite) {
  bool ok = true;
  // Transparent strips: glyph pixels non-zero on colour 0, 3 rows down.
  ok = ok &&
       Write(
           root / "BLACKFNT.bmp", [] { return StripPicture(gg::kNormal, 14, 3, 4, 0); }, overwrite);
  ok = ok &&
       Write(
           root / "BLCKFNTB.bmp", [] { return StripPicture(gg::kBold, 14, 3, 4, 0); }, overwrite);
  ok = ok &&
       Write(
           root / "BLACKS.bmp", [] { return StripPicture(gg::kSmall, 8, 0, 4, 0); }, overwrite);
  for (gg::ColourStrip const& c : gg::kColourStrips)
    ok = ok && Write(
                   root / c.name,
                   [&c] { return StripPicture(*c.strip, 15, 0, uint8_t(c.text), uint8_t(c.back)); },
                   overwrite);
  // The LCD: codes 33 to "P", then the rest, 9 x 12 cells one row apart.
  auto lcd = [] {
    Picture p(48 * gg::kLcdCellWidth + 8, 30, uint8_t(gg::kLcdBack));
    for (int code = 33; code < 128; ++code) {
      bool const first = code <= 'P';
      int const x = (code - (first ? 33 : 81)) * gg::kLcdCellWidth;
      int const top = (first ? gg::kLcdRow1 : gg::kLcdRow2) - 10;
      Glyph(p, x + 1, top, gg::kLcdCellWidth - 1, gg::kLcdCellHeight, 10, code, true, 11,
            uint8_t(gg::kLcdText));
    }
    return p;
  };
  ok = ok && Write(root / "GrnPnl Font Test.bmp", lcd, overwrite);
  ok = ok && Write(root / "GrnPnl Floater.bmp", Box(192, 40, uint8_t(gg::kLcdBack), 47), overwrite);
  // Timecode digits: big and small, plain and flashing.
  auto smpte = [] {
    Picture p(342, 146, uint8_t(gg::kSmpteBack));
    for (int line = 0; line < 4; ++line) {
      bool const big = line % 2 == 0;
      uint8_t const colour = uint8_t(line < 2 ? gg::kSmpteText : gg::kSmpteFlash);
      for (int k = 0; k < 14; ++k) {
        int const w = big ? gg::kSmpteBig[k] : gg::kSmpteSmall[k];
        Glyph(p, gg::kSmpteX[k], gg::kSmpteLines[line], w, gg::kSmpteLineHeight, big ? 27 : 26,
              k == 1 ? ' ' : gg::kSmpteChars[k], true, big ? 36 : 20, colour);
      }
    }
    return p;
  };
  ok = ok && Write(root / "SMPTEFNT.bmp", smpte, overwrite);
  // Digit cells under the meters and the track-number labels, per group.
  static char const* const leds[4] = {"LED Nums 1-24.bmp", "LED Nums 25-48.bmp",
                                      "LED Nums 49-72.bmp", "LED Nums 73-96.bmp"};
  static char const* const labels[4] = {"In-Out 02.bmp", "In-Out 25-48.bmp", "In-Out 49-72.bmp",
                                        "In-Out 73-96.bmp"};
  for (int g = 0; g < 4 && ok; ++g) {
    // Each group's numbers, drawn one way or the other.
    auto numbers = [g](Picture& p, bool label) {
      for (int n = 0; n < 24; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", g * 24 + n + 1);
        for (int i = 0; number[i] != '\0'; ++i)
          if (label)
            Glyph(p, 3 + 2 + i * 7, n * gg::kInOutCellHeight, 7, gg::kInOutCellHeight, 11,
                  number[i], true, 11, uint8_t(gg::kInOutText));
          else
            Glyph(p, n * gg::kLedCellPitch + 2 + i * 6, 0, 6, gg::kLedCellHeight, 10, number[i],
                  false, 10, uint8_t(gg::kLedText));
      }
      return std::move(p);
    };
    auto led = [&] {
      Picture p(24 * gg::kLedCellPitch, 15, 0);
      return numbers(p, false);
    };
    auto label = [&] {
      Picture p(gg::kInOutPitch, 24 * gg::kInOutCellHeight, 0);
      return numbers(p, true);
    };
    ok = Write(root / leds[g], led, overwrite) && Write(root / labels[g], label, overwrite);
  }
  ok = ok && Write(root / "Cents.bmp", Box(64, 14, 47, 4), overwrite);
  ok = ok && Write(root / "BackgroundTaskMsgBox.bmp", Box(226, 40, 78, 166), overwrite);
  ok = ok && Write(root / "gfxperf.bmp", Box(146, 44, 47, 166), overwrite);
  ok = ok && Write(root / "clockbkgrd.bmp", Box(96, 43, 255, 166), overwrite);
  // The saver's logo relief: a ring.
  auto logo = [] {
    Picture p(256, 256, 0);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        int const d = (x - 128) * (x - 128) + (y - 128) * (y - 128);
        if (d > 60 * 60 && d < 90 * 90) p.pixels[size_t(y) * 256 + x] = 40;
      }
    return p;
  };
  ok = ok && Write(root / "qeoutline8.bmp", logo, overwrite);
  return ok;
}

}  // namespace

bool WriteSkin(std::string const& folder, bool overwrite) {
  namespace fs = std::filesystem;
  fs::path const root(folder);
  bool ok = WriteBoth(
                root / "MorvuTandril1024.bmp", root / "MorvuTandril1024V.bmp",
                [] { return Background(1024, 768); }, overwrite) &&
            WriteBoth(
                root / "Morvu Tandril 05.bmp", root / "Morvu Tandril 05V.bmp",
                [] { return Background(800, 600); }, overwrite);
  auto splash = [] {
    Picture p(800, 600, 47);
    for (int i = 0; i < 8; ++i) p.Fill(100 + i * 75, 250, 160 + i * 75, 350, uint8_t(58 + i));
    return p;
  };
  ok = ok && WriteBoth(root / "MORVU Splash screen.bmp", root / "MORVU Splash screen V.bmp", splash,
                       overwrite);
  // Eight colours by eight levels: a body in the colour's index with a
  // darker edge row at top and bottom, wide enough for 255-column pieces.
  static int const heights24[8] = {358, 178, 88, 58, 43, 28, 13, 5};
  static int const heights48[8] = {526, 262, 130, 86, 64, 42, 20, 9};
  static char const* const names24[8] = {"Lt Cyan", "Cyan", "Lt Green", "Green",
                                         "Lt Red",  "Red",  "Lt Grey",  "Grey"};
  static char const* const names48[8] = {"LtCyan", "Cyan", "LtGreen", "Green",
                                         "LtRed",  "Red",  "LtGrey",  "Grey"};
  static uint8_t const body[8] = {67, 58, 39, 105, 175, 219, 250, 251};
  for (int k = 0; k < 8 && ok; ++k)
    for (int z = 0; z < 8 && ok; ++z) {
      for (int large = 0; large < 2 && ok; ++large) {
        int const h = large != 0 ? heights48[z] : heights24[z];
        auto bar = [h, k] {
          Picture p(300, h, body[k]);
          if (h > 4) {
            p.Fill(0, 0, 300, 1, 47);
            p.Fill(0, h - 1, 300, h, 47);
          }
          return p;
        };
        char name[96];
        if (large != 0)
          std::snprintf(name, sizeof name, "bars48/%s_Track_%dp.bmp", names48[k], h);
        else
          std::snprintf(name, sizeof name, "bars24/%s Track %dp.bmp", names24[k], h);
        ok = Write(root / name, bar, overwrite);
      }
    }
  return ok && WritePictures(root, overwrite);
}

}  // namespace sim::skin
