// The one drawing layer of the full-screen display: a pen.
#include "graphics/DirectScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ChannelMask.h"
#include "graphics/GrafBmp.h"
#include "platform/gui/SkinGlyphs.h"
#include "graphics/GrafSkin.h"

#include <cstdio>

// Draws into one 8-bit frame buffer laid out as 13 pages of height rows, stacked so that a page is
// chosen by adding a row offset. Work takes one of two paths: fills and block copies are clipped
// and passed to the card's hooks, while text, labels and bitmaps are written straight into memory
// with the touched rows held. Fonts, labels and ready-made pictures live on pages 1 to 3, so those
// pages must be filled before the calls that copy from them. The pen, font, position and clip are
// shared state that later calls read. The size and frame buffer fields have to be set first, then
// the clip reset, since it starts as a single pixel.
void (*d_blit)(int, int, int, int, int, int) = nullptr;
void (*d_drawRect)(int, int, int, int, uint8_t) = nullptr;
void (*d_sync)() = nullptr;
std::unique_lock<std::mutex> (*d_holdRows)(int, int) = nullptr;
DirectScreen* theScreen = nullptr;

namespace {

// Without a hook this returns a lock that owns no mutex, so callers can keep one in scope either
// way. Both row numbers are inclusive.
std::unique_lock<std::mutex> HoldRows(int top, int bottom) {
  return d_holdRows != nullptr ? d_holdRows(top, bottom) : std::unique_lock<std::mutex>();
}

}  // namespace

// The newest screen becomes theScreen. The size is still 0 here, so the clip is only the pixel (0,
// 0), and DrawRect drops any fill that starts at column 0 or later until ClipRect or ResetClipRect
// runs with the real size.
DirectScreen::DirectScreen(int pen, int back) : penColor(pen), backColor(back) {
  clip.XYXY(0, 0, 0, 0);
  MoveTo(0, 0);
  theScreen = this;
}

DirectScreen::~DirectScreen() {
  // Clears the pointer only if it still names this object, so destroying an older screen leaves a
  // newer one in place.
  if (theScreen == this) theScreen = nullptr;
}

// A point out of range is ignored as a whole and the old position stays, so a print call given
// such a point prints at the previous position. Rows may lie on any of the 13 pages, not just the
// shown one.
void DirectScreen::MoveTo(int x, int y) {
  if (x < 0 || x > width || y < 0 || y > FrameRows()) return;
  position.x = static_cast<int16_t>(x);
  position.y = static_cast<int16_t>(y);
}

// Unlike MoveTo this checks no range, so the position can leave the screen; the drawing calls do
// their own clipping.
void DirectScreen::MoveRel(int dx, int dy) {
  position.x = static_cast<int16_t>(position.x + dx);
  position.y = static_cast<int16_t>(position.y + dy);
}

void DirectScreen::QueryPosn(int* x, int* y) const {
  if (x != nullptr) *x = position.x;
  if (y != nullptr) *y = position.y;
}

// A null rectangle, or one reaching outside the frame buffer, selects the default clip instead of
// being trimmed. Rows up to the end of the last page are accepted, which is how drawing to an
// off-screen page is allowed.
void DirectScreen::ClipRect(Rect const* r) {
  if (r != nullptr && r->x0 >= 0 && r->x1 <= width && r->y0 >= 0 && r->y1 <= FrameRows())
    clip = *r;
  else
    ResetClipRect();
}

// Covers page 0 only, with inclusive corners: an 800 x 600 screen gives (0, 0, 799, 599). Fills
// aimed at other pages need a clip of their own, because the clip is compared with rows after the
// page offset has been added.
void DirectScreen::ResetClipRect() { clip.XYXY(0, 0, width - 1, FrameRows() - 1); }

// Corners are inclusive and must come in order, since a reversed pair counts as empty. With a clip
// of 0..799, a fill from -5 to 900 becomes 0..799. The colour keeps only its low 8 bits.
void DirectScreen::DrawRect(int x0, int y0, int x1, int y1, int colour) {
  if (x0 >= clip.x1 || y0 >= clip.y1) return;
  x0 = std::max<int>(x0, clip.x0);
  y0 = std::max<int>(y0, clip.y0);
  x1 = std::min<int>(x1, clip.x1);
  y1 = std::min<int>(y1, clip.y1);
  // A fill cut away entirely must not reach the card as an inverted one.
  if (x1 < x0 || y1 < y0) return;
  if (d_drawRect != nullptr) d_drawRect(x0, y0, x1, y1, static_cast<uint8_t>(colour));
}

// Here w and h are one less than the pixel counts, as the hook expects. Source and destination are
// trimmed together so that the remaining pixels keep their places: sx = -3, dx = 10, w = 20
// becomes sx = 0, dx = 13, w = 17. The source is bounded by the frame buffer, the destination by
// the clip.
void DirectScreen::BitBlit(int sx, int sy, int dx, int dy, int w, int h) {
  if (sx >= width || sy >= FrameRows() || dx >= clip.x1 || dy >= clip.y1) return;
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  if (sx + w > width) w = width - sx;
  if (sy + h > FrameRows()) h = FrameRows() - sy;
  if (dx < clip.x0) w -= clip.x0 - dx, sx += clip.x0 - dx, dx = clip.x0;
  if (dy < clip.y0) h -= clip.y0 - dy, sy += clip.y0 - dy, dy = clip.y0;
  // The clip's last column is included: dx = 90 and w = 20 against a clip ending at 99 gives w =
  // 9, which is the ten columns 90 to 99.
  if (dx + w > clip.x1) w = clip.x1 - dx;
  if (dy + h > clip.y1) h = clip.y1 - dy;
  if (d_blit != nullptr) d_blit(sx, sy, dx, dy, w, h);
}

// The ends may come in either order. The lower end is limited to three pages before lineOrigin is
// added, so a line can run on past the first page if the clip lets it.
void DirectScreen::VertLine(int x, int y0, int y1, unsigned colour) {
  if (x < clip.x0 || x > clip.x1) return;
  DrawRect(x, std::min(y0, y1) + lineOrigin, x,
           std::min(std::max(y0, y1), 3 * height - 1) + lineOrigin, static_cast<int>(colour));
}

void DirectScreen::HorzLine(int x0, int y, int x1, unsigned colour) {
  DrawRect(std::min(x0, x1), y + lineOrigin, std::min(std::max(x0, x1), width - 1), y + lineOrigin,
           static_cast<int>(colour));
}

// The position does not move, so joined lines need a MoveTo between them. When x differs from the
// position, y is ignored and the line stays on the current row.
void DirectScreen::LineTo(int x, int y) {
  if (x == position.x)
    VertLine(position.x, position.y, y, static_cast<unsigned>(penColor));
  else
    HorzLine(position.x, position.y, x, static_cast<unsigned>(penColor));
}

// A non-zero dx wins over dy, and the position again stays put. Vertical lines are skipped at
// column 0 and outside the screen.
void DirectScreen::LineRel(int dx, int dy) {
  if (dx != 0)
    HorzLine(position.x, position.y, position.x + dx, static_cast<unsigned>(penColor));
  else if (position.x > 0 && position.x < width)
    VertLine(position.x, position.y, position.y + dy, static_cast<unsigned>(penColor));
}

void DirectScreen::DrawMarkPoint(int x, int y, unsigned colour) {
  if (x + 4 < clip.x0 || x - 4 > clip.x1) return;
  // Builds a triangle from five rows of 1, 3, 5, 7 and 9 pixels, with its tip at (x - 1, y - 1)
  // and widening upwards.
  for (int i = 0; i <= 4; ++i)
    DrawRect(x - 1 - i, y - 1 - i, x - 1 + i, y - 1 - i, static_cast<int>(colour));
}

// The right and bottom limits are applied before the row offset is added, so they hold within
// whichever page rowOffset selects. DirectRect leaves out these limits and relies on the clip
// alone.
void DirectScreen::DirectRectFill(unsigned long rowOffset, Rect const* r, unsigned colour) {
  int const right = std::min(r->x0 + r->Width(), width - 1);
  int const bottom = std::min(r->y0 + r->Height(), height - 1);
  auto const o = static_cast<int>(rowOffset);
  DrawRect(r->x0, r->y0 + o, right, bottom + o, static_cast<int>(colour));
}

void DirectScreen::DirectRect(unsigned long rowOffset, Rect const* r, unsigned colour) {
  auto const o = static_cast<int>(rowOffset);
  DrawRect(r->x0, r->y0 + o, r->x0 + r->Width(), r->y0 + o + r->Height(), static_cast<int>(colour));
}

// Goes straight to the hook: only x0 is tested against the clip, and the other coordinates pass
// unchanged, so the caller has to supply rows and a right column that are in range.
void DirectScreen::DrawWaveSegment(int x0, int y0, int x1, int y1, int colour) {
  if (x0 >= clip.x1 || x0 < clip.x0) return;
  if (d_drawRect != nullptr) d_drawRect(x0, y0, x1, y1, static_cast<uint8_t>(colour));
}

void DirectScreen::UpdateMainScreen(Rect const* r) {
  // Restores the rectangle from the same place on page 3 to the page at pageOrigin.
  BitBlit(r->x0, r->y0 + 3 * height, r->x0, r->y0 + pageOrigin, r->Width(), r->Height());
}

void DirectScreen::UpdateCents(Rect const* r) {
  int const w = r->Width() - (r->x1 >= width ? 1 : 0);
  int const h = r->Height() - (r->y1 >= height ? 1 : 0);
  BitBlit(r->x0, r->y0 + height, r->x0, r->y0 + pageOrigin, w, h);
}

// The source is given in frame buffer coordinates, and the destination gets no pageOrigin, so r
// has to name frame buffer rows already.
void DirectScreen::UpdateTrackBar(Rect const* r, int sx, int sy) {
  int const w = r->Width() - (r->x1 >= width ? 1 : 0);
  int const h = r->Height() - (r->y1 >= height ? 1 : 0);
  BitBlit(sx, sy, r->x0, r->y0, w, h);
}

// A negative d moves the content left: with d = -8, the columns from x0 + 8 on land at x0. The
// columns uncovered at the other side keep their old pixels until the caller redraws them. Source
// and destination usually overlap, so the blit hook has to cope with that. The clip is not
// applied.
void DirectScreen::ScrollTracksRect(Rect const* r, int d) {
  int const a = std::abs(d);
  if (a > r->Width() || d_blit == nullptr) return;
  int const sx = d < 0 ? r->x0 + a : r->x0, dx = d < 0 ? r->x0 : r->x0 + a;
  d_blit(sx, r->y0, dx, r->y0, r->Width() - a - 1, r->Height());
}

// The same shift, but within page 1. It reaches the shown page only through a later copy such as
// UpdateCents, which reads the same rows.
void DirectScreen::ScrollScale(Rect const* r, int d) {
  int const a = std::abs(d);
  if (d_blit == nullptr) return;
  int const sx = d < 0 ? r->x0 + a : r->x0, dx = d < 0 ? r->x0 : r->x0 + a;
  d_blit(sx, r->y0 + height, dx, r->y0 + height, r->Width() - a, r->Height());
}

void DirectScreen::DirectBlitToBackground(IndexedBitmap const* b, int rowBase, int x, int y) {
  if (b == nullptr || frameBuffer == nullptr || b->bitsPerPixel != 8) return;
  // The frame buffer's own edges bound the copy, so a picture larger than
  // its place cannot write outside the buffer.
  int const top = rowBase + y;
  std::unique_lock<std::mutex> const hold = HoldRows(top, top + b->height - 1);
  for (int row = 0; row < b->height; ++row) {
    int const fy = top + row;
    if (fy < 0 || fy >= FrameRows()) continue;
    // Columns of the bitmap that fall on the screen: x = -5 with a 20-pixel-wide bitmap gives 5 to
    // 20, so 15 bytes land at column 0. An empty range means the bitmap lies wholly to one side.
    int const from = std::max(0, -x), to = std::min(b->width, width - x);
    if (from >= to) continue;
    std::memcpy(frameBuffer + static_cast<size_t>(fy) * bytesPerRow + x + from,
                b->pixels.data() + static_cast<size_t>(row) * b->width + from,
                static_cast<size_t>(to - from));
  }
}

void DirectScreen::EraseBackGround() {
  if (frameBuffer == nullptr) return;
  std::unique_lock<std::mutex> const hold = HoldRows(0, height - 1);
  // Clears page 0 only; the pictures and glyph strips on the later pages must survive it.
  std::memset(frameBuffer, 0, static_cast<size_t>(width) * height);
}

void DirectScreen::DirectCopyBackgroundToBitmap(IndexedBitmap* b, int x, int y) const {
  // Pixels outside the frame buffer read as 0 rather than past its end.
  if (b == nullptr || frameBuffer == nullptr) return;
  // The bitmap's pixels must already hold width x height bytes, as they are written by index
  // without a size check. The frame buffer is only read, so no rows are held.
  for (int row = 0; row < b->height; ++row) {
    int const fy = y + row;
    for (int col = 0; col < b->width; ++col) {
      int const fx = x + col;
      uint8_t v = 0;
      if (fy >= 0 && fy < FrameRows() && fx >= 0 && fx < width)
        v = frameBuffer[static_cast<size_t>(fy) * bytesPerRow + fx];
      b->pixels[static_cast<size_t>(row) * b->width + col] = v;
    }
  }
}

namespace {

// As UpdateCents: one less when the rectangle reaches the screen's edge.
void EdgeSize(Rect const* r, int width, int height, int* w, int* h) {
  *w = r->Width() - (r->x1 >= width ? 1 : 0);
  *h = r->Height() - (r->y1 >= height ? 1 : 0);
}

// The rectangle onto the shown page from the off-screen picture at sx,
// sy (below the page: height + rowBelow).
void BlitFromBelow(DirectScreen* screen, int sx, int rowBelow, Rect const* r) {
  int w, h;
  EdgeSize(r, screen->width, screen->height, &w, &h);
  screen->BitBlit(sx, screen->height + rowBelow, r->x0, r->y0 + screen->pageOrigin, w, h);
}

// Codes other than 1 and 2 fall back to the normal strip. StripRow makes the same choice for the
// strip's row within page 1, and the two must stay in step or glyph columns would be read from
// another font's rows.
grafglyphs::Strip const& StripOf(int code) {
  return code == 1 ? grafglyphs::kBold : code == 2 ? grafglyphs::kSmall : grafglyphs::kNormal;
}

int StripRow(int code) {
  return code == 1   ? grafglyphs::kBoldStripRow
         : code == 2 ? grafglyphs::kSmallStripRow
                     : grafglyphs::kNormalStripRow;
}

// Counts one blank column after each glyph, the last included: glyphs 5 and 3 wide give 10.
int TotalWidth(grafglyphs::Strip const& s, char const* text) {
  int total = 0;
  for (char const* c = text; *c != '\0'; ++c)
    total += s.At(static_cast<unsigned char>(*c)).width + 1;
  return total;
}

}  // namespace

// This and the next three copy from fixed places on page 1, here column 450, row 10. Whatever
// paints these pictures has to use the same places.
void DirectScreen::UpdateLCDScreen(Rect const* r) { BlitFromBelow(this, 450, 10, r); }

void DirectScreen::UpdateBackgroundTaskLCDScreen(Rect const* r) { BlitFromBelow(this, 0, 220, r); }

void DirectScreen::UpdateGFXPerfScreen(Rect const* r) { BlitFromBelow(this, 0, 280, r); }

void DirectScreen::UpdateClockDisplay(Rect const* r) { BlitFromBelow(this, 200, 280, r); }

// Copies from the page at lineOrigin, where the line functions draw, to the page at pageOrigin.
void DirectScreen::EraseRectToBkgrd(Rect const* r) {
  BitBlit(r->x0, r->y0 + lineOrigin, r->x0, r->y0 + pageOrigin, r->Width(), r->Height());
}

void DirectScreen::Direct3dRect(unsigned long rowOffset, Rect const* r, unsigned pressed) {
  auto const o = static_cast<int>(rowOffset);
  int const right = std::min(r->x0 + r->Width(), width - 1);
  int const bottom = std::min(r->y0 + r->Height(), height - 1) + o;
  int const top = r->y0 + o;
  // Three fills, each covering part of the one before, so their order makes the border. Unpressed,
  // 166 is left on the right and bottom edges, 0 on the top and left, and 47 fills the face.
  // Pressed, the edge colours swap and the face is 255.
  DrawRect(r->x0, top, right, bottom, pressed != 0 ? 0 : 166);
  DrawRect(r->x0, top, right - 1, bottom - 1, pressed != 0 ? 166 : 0);
  DrawRect(r->x0 + 1, top + 1, right - 1, bottom - 1, pressed != 0 ? 255 : 47);
}

// Index 0 counts as transparent and leaves the destination as it was. Rows or columns outside the
// frame buffer are skipped one by one. The clip is ignored except for its right edge, and that
// only when clipRight is set.
void DirectScreen::CopyOpaquePixels(int sx, int sy, int dx, int dy, int w, int h, bool clipRight) {
  if (frameBuffer == nullptr) return;
  int const rows = FrameRows();
  std::unique_lock<std::mutex> const hold = HoldRows(dy, dy + h - 1);
  for (int j = 0; j < h; ++j) {
    int const ys = sy + j, yd = dy + j;
    if (ys < 0 || ys >= rows || yd < 0 || yd >= rows) continue;
    for (int i = 0; i < w; ++i) {
      int const xs = sx + i, xd = dx + i;
      if (xs < 0 || xs >= width || xd < 0 || xd >= width) continue;
      if (clipRight && xd > clip.x1) continue;
      uint8_t const v = frameBuffer[static_cast<size_t>(ys) * bytesPerRow + xs];
      if (v != 0) frameBuffer[static_cast<size_t>(yd) * bytesPerRow + xd] = v;
    }
  }
}

void DirectScreen::UpdateInOutScreen(int x, int y, int number, int group) {
  bool const large = width > 800;
  if (x < 0 || x > width) return;
  // Labels are drawn only in the band of rows for this screen size: 19 to 705 on a wide screen,
  // 187 to 537 otherwise.
  if (large ? (y <= 18 || y > 705) : (y <= 186 || y > 537)) return;
  // Negative numbers and groups past the four label pictures would read
  // outside the label cells.
  if (number < 0 || number > (large ? BaseChannelMask::kTracks : 24) || group < 0 || group > 3)
    return;
  // Numbers up to 23 use one column of cells per group; from 24 on, a single column at 417 serves
  // all groups and the row count starts again, so number 24 reads cell 0 there.
  int const sx = number > 23 ? 417 : group * grafglyphs::kInOutPitch + grafglyphs::kInOutX + 3;
  int sy = height + 220 + (number % 24) * grafglyphs::kInOutCellHeight;
  int rows = grafglyphs::kInOutCellHeight;
  // The wide layout shows 11 rows of the cell and skips its first two. Source and destination both
  // move by 2, so the digits stay at the same height.
  if (large) {
    rows = 11;
    sy += 2;
    y += 2;
  }
  CopyOpaquePixels(sx, sy, x, y, grafglyphs::kInOutCellWidth, rows, false);
}

void DirectScreen::UpdateLEDTrackNum(int x, int y, int col, int row) {
  // The card's copies are synchronous here: no pause for its engine.
  if (col < 0 || col > 23 || row < 0 || row > 3) return;
  // The digit cells sit at the bottom of page 2, 20 rows apart: with a height of 600, row 2 starts
  // at 1800 - 75 + 40 = 1765.
  CopyOpaquePixels(col * grafglyphs::kLedCellPitch, 3 * height - 75 + row * 20, x, y,
                   grafglyphs::kLedCellWidth, grafglyphs::kLedCellHeight, false);
}

// Includes the blank column after the last glyph, and follows the font code, so code 1 measures
// bold text.
int DirectScreen::TextWidth(char const* text) const {
  return text == nullptr ? 0 : TotalWidth(StripOf(font), text);
}

namespace {

// The text bitmap the GFX print functions render into: no text is larger.
constexpr int kTextBitmapWidth = 401;
constexpr int kTextBitmapHeight = 201;

// Glyph pixels of the GFX print functions: the normal strip unless the
// current font is the small one; bold text always from the bold strip.
grafglyphs::Strip const& PrintStrip(int font, bool bold) {
  if (bold) return grafglyphs::kBold;
  return font == 2 ? grafglyphs::kSmall : grafglyphs::kNormal;
}

}  // namespace

// The text must not be null; both callers test it first. The clip's corners are inclusive, hence
// the added 1. The result can be zero or less, which RenderText treats as nothing to draw.
void DirectScreen::TextBox(char const* text, Style style, int* w, int* h) const {
  bool const bold = style == Style::kBold;
  grafglyphs::Strip const& s = PrintStrip(font, bold);
  int const rows = bold ? s.rows + 1 : s.rows;
  *h = std::min({rows, clip.Height() + 1, kTextBitmapHeight});
  *w = std::min({TotalWidth(s, text), clip.Width() + 1, kTextBitmapWidth});
}

// Uses the strip on page 1 as a mask: each non-zero strip pixel puts the ink colour on the page,
// so the strip's own colours do not matter. Opaque text fills its box first, bold text copies the
// skin under it, and transparent text leaves the page between the strokes alone.
void DirectScreen::RenderText(char const* text, int x0, int y0, Style style) {
  bool const bold = style == Style::kBold;
  if (frameBuffer == nullptr || text == nullptr) return;
  grafglyphs::Strip const& s = PrintStrip(font, bold);
  int const stripRow = height + StripRow(bold ? 1 : font == 2 ? 2 : 0);
  int w, h;
  TextBox(text, style, &w, &h);
  if (w <= 0 || h <= 0) return;
  int const rows = FrameRows();
  auto inside = [&](int x, int y) {
    return x >= clip.x0 && x <= clip.x1 && x >= 0 && x < width && y >= clip.y0 && y <= clip.y1 &&
           y >= 0 && y < rows;
  };
  auto at = [&](int x, int y) -> uint8_t& {
    return frameBuffer[static_cast<size_t>(y) * bytesPerRow + x];
  };
  // The card's fill holds the page itself.
  if (!bold && style == Style::kOpaque) DrawRect(x0, y0, x0 + w - 1, y0 + h - 1, backColor);
  // Taken only after the fill, because the fill takes the hold itself and one thread cannot lock a
  // std::mutex twice.
  std::unique_lock<std::mutex> const hold = HoldRows(y0, y0 + h - 1);
  if (bold) {
    // Bold text lands over the skin: the skin page under the box first.
    int const skin = 3 * height;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (inside(x0 + i, y0 + j) && y0 + j + skin < rows)
          at(x0 + i, y0 + j) = at(x0 + i, y0 + j + skin);
  }
  auto const ink = static_cast<uint8_t>(bold ? 254 : penColor);
  int x = x0;
  // A glyph crossing the right edge of the box is cut there, not dropped whole.
  for (char const* c = text; *c != '\0' && x < x0 + w; ++c) {
    grafglyphs::Glyph const g = s.At(static_cast<unsigned char>(*c));
    // The bold box is one row taller than its strip, so the strip's own row count has to stop the
    // loop too.
    for (int j = 0; j < h && j < s.rows; ++j) {
      int const ys = stripRow + j;
      if (ys >= rows) continue;
      for (int i = 0; i < g.width && x + i < x0 + w; ++i)
        if (inside(x + i, y0 + j) && g.x + i < width && at(g.x + i, ys) != 0)
          at(x + i, y0 + j) = ink;
    }
    x += g.width + 1;
  }
}

void DirectScreen::PrintLine(Style style, char const* format, va_list args) {
  static char buffer[300];
  // Text is cut to 299 characters and always terminated. The buffer is static and shared by all
  // the print functions, so they cannot run on two threads at once.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  if (char* nl = std::strchr(buffer, '\n'); nl != nullptr) *nl = '\0';
  RenderText(buffer, position.x, position.y, style);
}

void DirectScreen::GFXVPrintf(char const* format, va_list args) {
  PrintLine(Style::kOpaque, format, args);
}

void DirectScreen::GFXBVPrintf(char const* format, va_list args) {
  PrintLine(Style::kBold, format, args);
}

void DirectScreen::GFXPrintf(char const* format, ...) {
  va_list args;
  va_start(args, format);
  GFXVPrintf(format, args);
  va_end(args);
}

void DirectScreen::GFXPrintf(int x, int y, char const* format, ...) {
  MoveTo(x, y);
  va_list args;
  va_start(args, format);
  GFXVPrintf(format, args);
  va_end(args);
}

void DirectScreen::GFXBPrintf(int x, int y, char const* format, ...) {
  MoveTo(x, y);
  va_list args;
  va_start(args, format);
  GFXBVPrintf(format, args);
  va_end(args);
}

void DirectScreen::GFXTransparentPrintf(int x, int y, char const* format, ...) {
  MoveTo(x, y);
  va_list args;
  va_start(args, format);
  PrintLine(Style::kTransparent, format, args);
  va_end(args);
}

void DirectScreen::DrawString(char const* text) {
  // Text centred so near the right edge would leave the screen.
  if (text == nullptr || position.x <= 0 || position.x >= width - 100) return;
  // The box width, already cut to the clip, decides the centring: a box 41 wide at position 200
  // starts at 200 - 20 - 1 = 179.
  int w, h;
  TextBox(text, Style::kOpaque, &w, &h);
  RenderText(text, position.x - w / 2 - 1, position.y, Style::kOpaque);
}

void DirectScreen::Transparent(char const* text, int strip, bool centre, bool clipRight,
                               int stopColumn) {
  if (text == nullptr) return;
  grafglyphs::Strip const& s = StripOf(strip);
  int const row = height + StripRow(strip);
  int x = position.x;
  if (centre) x = position.x - TotalWidth(s, text) / 2 - 1;
  for (char const* c = text; *c != '\0'; ++c) {
    grafglyphs::Glyph const g = s.At(static_cast<unsigned char>(*c));
    CopyOpaquePixels(g.x, row, x, position.y - 1, g.width, s.rows, clipRight);
    x += g.width + 1;
    // stopColumn is a screen column, not a length, and 0 means no limit. After each glyph the next
    // one is tried: with a stop of 74 and x at 70, a glyph 5 wide would end at 75, so glyph 127 is
    // drawn at 70 instead and the text ends. The first glyph is drawn without this test.
    if (stopColumn > 0 && c[1] != '\0') {
      grafglyphs::Glyph const next = s.At(static_cast<unsigned char>(c[1]));
      if (x + next.width > stopColumn) {
        grafglyphs::Glyph const more = s.At(127);
        CopyOpaquePixels(more.x, row, x, position.y - 1, more.width, s.rows, clipRight);
        return;
      }
    }
  }
}

void DirectScreen::DrawTransparentString(char const* text) {
  // The sync comes before the pixels are touched here; the variants below sync afterwards.
  DSync();
  Transparent(text, 0, false, false, 74);
}

void DirectScreen::DrawTransparentString(char const* text, bool centre, bool clipRight) {
  Transparent(text, 0, centre, clipRight, 0);
  DSync();
}

void DirectScreen::DrawTransparentBString(char const* text, bool centre) {
  Transparent(text, 1, centre, false, 0);
  DSync();
}

void DirectScreen::DrawTransparentStatusString(char const* text, bool centre, bool clipRight) {
  Transparent(text, 2, centre, clipRight, 0);
  DSync();
}

// Copies glyphs from strips already drawn in each colour on page 2, so colour picks a strip, not
// an ink. These are block copies: index 0 is copied too and covers what lies beneath. Align 2 ends
// the text at the position, 3 centres it, and other values start it there.
void DirectScreen::Coloured(char const* text, int small, int colour, int align, bool shortRows,
                            bool time) {
  if (text == nullptr) return;
  grafglyphs::Strip const& s = small != 0 ? grafglyphs::kSmall : grafglyphs::kNormal;
  int total = TotalWidth(s, text);
  // Matches the extra space the loop puts around each small colon: 2 before it and 3 after instead
  // of 1, which makes 4. For the normal strip the 8 only shifts aligned text, 8 columns left at
  // align 2 and 4 at align 3.
  if (time && small != 0)
    for (char const* c = text; *c != '\0'; ++c) total += *c == ':' ? 4 : 0;
  if (time && small == 0) total += 8;
  int x = position.x;
  if (align == 2) x -= total;
  if (align == 3) x = small != 0 ? position.x + 1 - total / 2 : position.x - 1 - total / 2;
  // One less than the rows copied, as BitBlit expects: 11 copies 12 rows.
  int const h = small != 0 ? (shortRows ? 6 : 8) : (shortRows ? 9 : 11);
  int fromBottom = 0;
  if (small == 0)
    fromBottom = colour == 0 ? 140 : colour == 1 ? 125 : colour == 3 ? 95 : 110;
  else
    fromBottom = colour == 4 ? 220 : colour == 39 ? 155 : colour == 175 ? 170 : 205;
  // Strips are found by counting up from the end of page 2; colours without a case of their own
  // share the last value.
  int const row = 3 * height - fromBottom;
  for (char const* c = text; *c != '\0'; ++c) {
    grafglyphs::Glyph const g = s.At(static_cast<unsigned char>(*c));
    bool const colon = time && small != 0 && *c == ':';
    if (colon) x += 2;
    BitBlit(g.x, row, x, position.y + 1, g.width - 1, h);
    x += g.width + (colon ? 3 : 1);
  }
}

void DirectScreen::DrawString(char const* text, int small, int colour, int align, bool shortRows) {
  Coloured(text, small, colour, align, shortRows, false);
}

void DirectScreen::DrawTimeString(char const* text, int small, int colour, int align,
                                  bool shortRows) {
  Coloured(text, small, colour, align, shortRows, true);
}

// The text is changed in place, so it must be writable. The destination gets no page offset, so r
// names frame buffer rows.
void DirectScreen::WriteLCDString(Rect const* r, char* text, int line) {
  if (text == nullptr) return;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (text[i] == ' ') text[i] = '_';
    int const c = static_cast<unsigned char>(text[i]);
    // The cells lie in two rows, '!' to 'P' and then from 'Q' on: 'P' is cell 47 of the first, 'Q'
    // cell 0 of the second, and the '_' standing for a space is cell 14 there.
    int const sx =
        c <= 'P' ? (c - 33) * grafglyphs::kLcdCellWidth : (c - 81) * grafglyphs::kLcdCellWidth;
    int const sy = height + (c <= 'P' ? grafglyphs::kLcdRow1 : grafglyphs::kLcdRow2);
    BitBlit(sx, sy, r->x0 + grafglyphs::kLcdCellWidth * i,
            r->y0 + (grafglyphs::kLcdCellHeight + 1) * line, grafglyphs::kLcdCellWidth,
            grafglyphs::kLcdCellHeight);
  }
}

void DirectScreen::CreateSMPTEDisplayText() {
  std::string const path = GrafSkin::Folder() + "SMPTEFNT.bmp";
  auto strip = LoadBitmap(path.c_str());
  // Goes to page 1 from row 399, where WriteSMPTEString looks for it. The frame buffer must be set
  // by then, or the copy does nothing; a file that fails to load leaves those rows as they were.
  if (strip != nullptr) DirectBlitToBackground(strip.get(), height, 0, 399);
}

void DirectScreen::WriteSMPTEString(Rect* out, char const* text, unsigned count, char const* sub,
                                    bool flashing) {
  // The area is reported before the hook is tested, so the caller gets a valid rectangle even when
  // nothing is drawn.
  if (width > 800)
    out->XYXY(297, 114, 541, 148);
  else
    out->XYXY(142, 114, 386, 148);
  if (d_blit == nullptr) return;
  auto index = [](char c) {
    if (c == ' ') return 1;
    // Cells follow character order from '.': '0' is cell 2, '9' is 11 and ':' is 12. Cell 1, the
    // place of '/', serves as the space.
    int const i = c - '.';
    // Characters the strip has no cell for show as a space.
    return i >= 0 && i < 14 ? i : 1;
  };
  int const top = height + 399 + lineOrigin;
  int const big = top + grafglyphs::kSmpteLines[flashing ? 2 : 0];
  int const small = top + grafglyphs::kSmpteLines[flashing ? 3 : 1];
  int const y = out->y0 + pageOrigin + 4;
  int x = out->x0;
  // Stops at count, at 11 characters or at the terminator, whichever comes first. The hook is
  // called directly, so the clip does not apply.
  for (unsigned i = 0; text != nullptr && i < count && i < 11 && text[i] != '\0'; ++i) {
    int const k = index(text[i]);
    int const w = grafglyphs::kSmpteBig[k];
    // The hook copies one column more than w, so each digit reaches into the next one's first
    // column, which the next copy then covers.
    d_blit(grafglyphs::kSmpteX[k], big, x + 1, y, w, 31);
    x += w;
  }
  x += 3;
  for (unsigned i = 0; sub != nullptr && sub[i] != '\0' && i < 3; ++i) {
    int const k = index(sub[i]);
    int const w = grafglyphs::kSmpteSmall[k];
    d_blit(grafglyphs::kSmpteX[k], small, x, y, w, 31);
    x += w;
  }
}
