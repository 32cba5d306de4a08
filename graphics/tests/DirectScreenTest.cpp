// The drawing layer on a frame buffer of its own, with software hooks that
// record every fill and copy: moves and clips outside the buffer are
// refused, fills and copies are cut to the clip, and the GFX text boxes
// take their size, colours and place as the display relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/DirectScreen.h"
#include "graphics/GrafBmp.h"
#include "platform/gui/SkinGlyphs.h"

namespace direct_screen_test {

struct Call {
  char kind;  // 'f' fill, 'b' blit
  int a, b, c, d, e, f;
  bool operator==(Call const&) const = default;
};

std::vector<Call>* calls = nullptr;

void Fill(int l, int t, int r, int b, uint8_t colour) {
  calls->push_back({'f', l, t, r, b, colour, 0});
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) theScreen->frameBuffer[y * theScreen->bytesPerRow + x] = colour;
}

void Blit(int sx, int sy, int dx, int dy, int w, int h) {
  calls->push_back({'b', sx, sy, dx, dy, w, h});
}

class DirectScreenTest : public ::testing::Test {
 protected:
  static constexpr int W = 800, H = 600;
  void SetUp() override {
    calls = &made;
    d_drawRect = &Fill;
    d_blit = &Blit;
    d_sync = nullptr;
    pixels.assign(size_t(W) * 13 * H, 0);
    s.width = W;
    s.height = H;
    s.bytesPerRow = W;
    s.frameBuffer = pixels.data();
    s.ResetClipRect();
  }
  void TearDown() override {
    d_drawRect = nullptr;
    d_blit = nullptr;
    d_holdRows = nullptr;
    calls = nullptr;
  }
  uint8_t& At(int x, int y) { return pixels[size_t(y) * W + x]; }
  // A strip whose every glyph is a filled column at its left edge, so
  // each character's ink is one column per glyph row.
  void PaintStrip(grafglyphs::Strip const& strip, int row) {
    for (int code = strip.first; code <= strip.last; ++code) {
      grafglyphs::Glyph const g = strip.At(code);
      for (int j = 0; j < strip.rows; ++j) At(g.x, H + row + j) = 9;
    }
  }
  // Columns of row y holding colour c, from x0 to x1.
  std::vector<int> ColumnsOf(int y, uint8_t c, int x0, int x1) {
    std::vector<int> found;
    for (int x = x0; x <= x1; ++x)
      if (At(x, y) == c) found.push_back(x);
    return found;
  }
  std::vector<uint8_t> pixels;
  std::vector<Call> made;
  DirectScreen s{0, 255};
};

TEST_F(DirectScreenTest, MovesAndClipsOutsideTheFrameBufferAreRefused) {
  struct Move {
    int x, y;
    bool taken;
  } const moves[] = {{W, 13 * H, true}, {-1, 0, false}, {0, 13 * H + 1, false}, {W + 1, 5, false}};
  for (Move const& m : moves) {
    s.MoveTo(3, 4);
    s.MoveTo(m.x, m.y);
    int x, y;
    s.QueryPosn(&x, &y);
    EXPECT_EQ(std::make_tuple(x, y), m.taken ? std::make_tuple(m.x, m.y) : std::make_tuple(3, 4))
        << m.x << "," << m.y;
  }
  Rect edge;
  edge.XYXY(10, 20, W, 13 * H);
  s.ClipRect(&edge);
  EXPECT_EQ(s.ClipRect().x1, W) << "a right edge at the width is accepted";
  Rect wide;
  wide.XYXY(10, 20, W + 1, 40);
  for (Rect const* r : {static_cast<Rect const*>(nullptr), static_cast<Rect const*>(&wide)}) {
    s.ClipRect(&edge);
    s.ClipRect(r);
    Rect const& c = s.ClipRect();
    EXPECT_EQ(std::make_tuple(c.x0, c.y0, c.x1, c.y1), std::make_tuple(0, 0, W - 1, 13 * H - 1));
  }
}

TEST_F(DirectScreenTest, FillsCopiesAndLinesAreCutToTheClip) {
  Rect clip;
  clip.XYXY(100, 50, 300, 200);
  s.ClipRect(&clip);
  s.DrawRect(300, 60, 310, 70, 7);    // starts at the clip's right edge
  s.DrawRect(120, 200, 130, 220, 7);  // starts at its bottom edge
  EXPECT_TRUE(made.empty());
  s.DrawRect(90, 190, 350, 260, 7);
  s.BitBlit(-20, 10, 150, 60, 50, 5);  // source left of the buffer
  s.BitBlit(0, 0, 80, 40, 40, 30);     // destination above and left of the clip
  s.BitBlit(0, 0, 280, 190, 40, 30);   // running past the clip's corner
  s.BitBlit(W, 0, 120, 60, 5, 5);      // source beyond the buffer
  s.BitBlit(0, 0, 300, 60, 5, 5);      // destination at the clip's edge
  std::vector<Call> const want = {{'f', 100, 190, 300, 200, 7, 0},
                                  {'b', 0, 10, 170, 60, 30, 5},
                                  {'b', 20, 10, 100, 50, 20, 20},
                                  {'b', 0, 0, 280, 190, 20, 10}};
  EXPECT_EQ(made, want);

  made.clear();
  s.ResetClipRect();
  s.PenColor(5);
  s.MoveTo(0, 100);
  s.LineRel(0, 10);  // a vertical line at column 0 is not drawn
  EXPECT_TRUE(made.empty());
  s.MoveTo(40, 100);
  s.LineTo(60, 400);         // another column: horizontal at the current row
  s.LineTo(40, 3 * H + 50);  // same column: vertical, cut above page 3
  s.VertLine(W, 10, 20, 6);  // beyond the clip
  std::vector<Call> const lines = {{'f', 40, 100, 60, 100, 5, 0},
                                   {'f', 40, 100, 40, 3 * H - 1, 5, 0}};
  EXPECT_EQ(made, lines);
  int x, y;
  s.QueryPosn(&x, &y);
  EXPECT_EQ(std::make_tuple(x, y), std::make_tuple(40, 100)) << "lines do not move the pen";

  s.DrawMarkPoint(100, 50, 3);
  for (int i = 0; i <= 4; ++i) {
    std::vector<int> row = ColumnsOf(49 - i, 3, 90, 110), span;
    for (int c = 99 - i; c <= 99 + i; ++c) span.push_back(c);
    EXPECT_EQ(row, span) << "row " << 49 - i;
  }
  made.clear();
  s.ClipRect(&clip);
  s.DrawMarkPoint(97, 80, 3);   // its widest row reaches the clip's left edge
  s.DrawMarkPoint(305, 80, 3);  // more than 4 right of the clip: nothing
  // Rows cut away entirely never reach the card as inverted rectangles.
  std::vector<Call> const cut = {{'f', 100, 75, 100, 75, 3, 0}};
  EXPECT_EQ(made, cut);
}

TEST_F(DirectScreenTest, GfxTextTakesOnlyItsFirstLineAndIsCutToTheClip) {
  PaintStrip(grafglyphs::kNormal, grafglyphs::kNormalStripRow);
  int const pitch = grafglyphs::kNormal.width + 1;
  s.PenColor(4);
  s.BackColor(47);
  s.GFXPrintf(200, 30, "%s\n%s", "AB", "CD");
  // A box of two glyphs in the background colour, one ink column each.
  EXPECT_EQ(ColumnsOf(30, 4, 150, 260), (std::vector<int>{200, 200 + pitch}));
  EXPECT_EQ(ColumnsOf(30, 47, 150, 260).size(), size_t(2 * pitch - 2));
  EXPECT_EQ(At(200, 30 + grafglyphs::kNormal.rows), 0) << "the box is the font's height";

  Rect clip;
  clip.XYXY(300, 100, 300 + pitch + 2, 105);
  s.ClipRect(&clip);
  s.GFXPrintf(300, 100, "%d", 1234);
  EXPECT_EQ(ColumnsOf(100, 4, 290, 330), (std::vector<int>{300, 300 + pitch}));
  EXPECT_EQ(ColumnsOf(100, 47, 290, 330).back(), 300 + pitch + 2) << "cut at the clip's width";
  EXPECT_EQ(At(300, 105), 4);
  EXPECT_EQ(At(300, 106), 0) << "and at its height";
}

void Forward(DirectScreen& s, bool bold, char const* format, ...)
    __attribute__((format(printf, 3, 4)));
void Forward(DirectScreen& s, bool bold, char const* format, ...) {
  va_list args;
  va_start(args, format);
  if (bold)
    s.GFXBVPrintf(format, args);
  else
    s.GFXVPrintf(format, args);
  va_end(args);
}

TEST_F(DirectScreenTest, BoldTextLandsOverTheSkinInItsOwnColour) {
  PaintStrip(grafglyphs::kBold, grafglyphs::kBoldStripRow);
  int const pitch = grafglyphs::kBold.width + 1;
  for (int y = 3 * H; y < 4 * H; ++y)
    for (int x = 0; x < W; ++x) At(x, y) = static_cast<uint8_t>(100 + (x + y) % 7);
  s.PenColor(4);
  s.BackColor(47);
  s.GFXBPrintf(50, 60, "%c%c", 'x', 'y');
  EXPECT_EQ(ColumnsOf(60, 254, 40, 80), (std::vector<int>{50, 50 + pitch}));
  int const rows = grafglyphs::kBold.rows;
  for (int y : {60, 60 + rows}) EXPECT_EQ(At(51, y), At(51, y + 3 * H)) << "skin under row " << y;
  EXPECT_EQ(At(50, 60 + rows), At(50, 60 + rows + 3 * H)) << "one row taller than the font";
  EXPECT_EQ(At(50, 61 + rows), 0);
  EXPECT_TRUE(ColumnsOf(60, 47, 40, 80).empty()) << "no background colour";

  s.MoveTo(50, 200);
  Forward(s, true, "%d", 7);
  EXPECT_EQ(ColumnsOf(200, 254, 40, 80), (std::vector<int>{50}));
  PaintStrip(grafglyphs::kNormal, grafglyphs::kNormalStripRow);
  s.MoveTo(50, 300);
  Forward(s, false, "%d\n%d", 7, 8);
  EXPECT_TRUE(ColumnsOf(300, 254, 40, 80).empty());
  EXPECT_EQ(ColumnsOf(300, 4, 40, 80), (std::vector<int>{50}));
}

TEST_F(DirectScreenTest, CentredTextStandsAroundThePositionAwayFromTheEdges) {
  PaintStrip(grafglyphs::kNormal, grafglyphs::kNormalStripRow);
  int const pitch = grafglyphs::kNormal.width + 1;
  s.PenColor(4);
  s.BackColor(47);
  s.MoveTo(400, 20);
  s.DrawString("ABCD");
  int const left = 400 - 4 * pitch / 2 - 1;
  EXPECT_EQ(ColumnsOf(20, 4, 350, 450),
            (std::vector<int>{left, left + pitch, left + 2 * pitch, left + 3 * pitch}));
  s.MoveTo(400, 40);
  s.DrawString("%d\n");  // no formatting, no line break step
  EXPECT_EQ(ColumnsOf(40, 4, 350, 450).size(), 3u);
  for (int x : {0, W - 100}) {
    made.clear();
    s.MoveTo(x, 60);
    s.DrawString("AB");
    EXPECT_TRUE(made.empty()) << x;
    EXPECT_TRUE(ColumnsOf(60, 4, 0, W - 1).empty()) << x;
  }
  made.clear();
  Point a{10, 10}, b{50, 10};
  s.DirectLine(0, &a, &b, 4);
  EXPECT_TRUE(made.empty());
}

TEST_F(DirectScreenTest, GlyphStringsCopyTheirCellsFromTheirStripRows) {
  s.MoveTo(400, 100);
  s.DrawString("AB", 1, 0, 3, true);  // small, centred, short rows
  int const a = grafglyphs::kSmall.At('A').x, b = grafglyphs::kSmall.At('B').x;
  std::vector<Call> const small = {{'b', a, 3 * H - 205, 395, 101, 4, 6},
                                   {'b', b, 3 * H - 205, 401, 101, 4, 6}};
  EXPECT_EQ(made, small);

  made.clear();
  Rect lcd(10, 20, 200, 30);
  char text[] = "A B";
  s.WriteLCDString(&lcd, text, 1);
  EXPECT_STREQ(text, "A_B");
  std::vector<Call> const cells = {{'b', ('A' - 33) * 9, H + 11, 10, 33, 9, 12},
                                   {'b', ('_' - 81) * 9, H + 26, 19, 33, 9, 12},
                                   {'b', ('B' - 33) * 9, H + 11, 28, 33, 9, 12}};
  EXPECT_EQ(made, cells);

  made.clear();
  Rect out;
  s.WriteSMPTEString(&out, "01:02:03:04:05", 20, "12345", false);
  EXPECT_EQ(made.size(), 11u + 3u) << "11 counter characters and 3 of the sub part";
  EXPECT_EQ(std::make_tuple(out.x0, out.y0, out.x1, out.y1), std::make_tuple(142, 114, 386, 148));
}

// The card's page lock as a test's: the rows each hold asked for, and a
// fill that came while a hold was taken (the card's fill takes the lock
// itself: it would wait for ever).
std::mutex page;
std::vector<std::pair<int, int>>* holds = nullptr;
bool filledInsideHold = false;

std::unique_lock<std::mutex> Hold(int top, int bottom) {
  holds->push_back({top, bottom});
  return std::unique_lock<std::mutex>(page);
}

void FillOutsideHold(int l, int t, int r, int b, uint8_t colour) {
  if (!page.try_lock())
    filledInsideHold = true;
  else
    page.unlock();
  Fill(l, t, r, b, colour);
}

TEST_F(DirectScreenTest, OwnWritesToTheFrameBufferHoldTheRowsTheyWrite) {
  PaintStrip(grafglyphs::kNormal, grafglyphs::kNormalStripRow);
  PaintStrip(grafglyphs::kBold, grafglyphs::kBoldStripRow);
  for (int y = 3 * H; y < 4 * H; ++y)
    for (int x = 0; x < W; ++x) At(x, y) = static_cast<uint8_t>(100 + (x + y) % 7);
  IndexedBitmap picture;
  picture.width = 30;
  picture.height = 12;
  picture.pixels.assign(30 * 12, 77);
  std::vector<std::pair<int, int>> asked;
  holds = &asked;
  d_holdRows = &Hold;
  d_drawRect = &FillOutsideHold;
  struct Case {
    char const* name;
    std::function<void()> draw;
  } const cases[] = {
      {"transparent glyphs",
       [&] {
         s.MoveTo(100, 50);
         s.DrawTransparentString("AB", false, false);
       }},
      {"opaque text", [&] { s.GFXPrintf(200, 80, "%s", "CD"); }},
      {"bold text", [&] { s.GFXBPrintf(300, 120, "%s", "EF"); }},
      {"picture", [&] { s.DirectBlitToBackground(&picture, 0, 40, 150); }},
      {"erase", [&] { s.EraseBackGround(); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    filledInsideHold = false;
    std::vector<uint8_t> const before = pixels;
    s.PenColor(4);
    s.BackColor(47);
    c.draw();
    EXPECT_FALSE(filledInsideHold);
    std::vector<int> changed;
    for (int y = 0; y < 13 * H; ++y)
      if (!std::equal(before.begin() + y * W, before.begin() + (y + 1) * W, pixels.begin() + y * W))
        changed.push_back(y);
    ASSERT_FALSE(changed.empty());
    for (int y : changed)
      EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                              [y](auto const& r) { return r.first <= y && y <= r.second; }))
          << "row " << y << " written without a hold";
  }
  holds = nullptr;
}

}  // namespace direct_screen_test
