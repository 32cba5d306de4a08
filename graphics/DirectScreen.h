// The one drawing layer of the full-screen display: a pen, a current
// position and a clip rectangle over the card's frame buffer. Fills and
// block copies go through the card's hooks; bitmaps are copied in with
// plain memory copies. Only the rendering thread draws.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>

#include "graphics/GrafRect.h"

struct IndexedBitmap;

// The card's hooks: screen-to-screen blit (width and height one less than
// the pixel counts), rectangle fill (inclusive corners) and engine sync.
extern void (*d_blit)(int sx, int sy, int dx, int dy, int w, int h);
extern void (*d_drawRect)(int left, int top, int right, int bottom, uint8_t colour);
extern void (*d_sync)();
// Holds the card's shown page still while the drawing layer writes rows
// top..bottom of the frame buffer itself (the card's scan-out reads it from
// another thread); null where nothing reads the frame buffer.
extern std::unique_lock<std::mutex> (*d_holdRows)(int top, int bottom);

class DirectScreen {
 public:
  DirectScreen(int pen, int back);
  ~DirectScreen();
  DirectScreen(DirectScreen const&) = delete;
  DirectScreen& operator=(DirectScreen const&) = delete;

  // The frame buffer (set by the renderer when the screen connects).
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  int pageOrigin = 0;
  int lineOrigin = 0;
  uint8_t* frameBuffer = nullptr;

  void PenColor(int c) { penColor = c; }
  void BackColor(int c) { backColor = c; }
  int CurPen() const { return penColor; }
  int CurBkgrd() const { return backColor; }
  void MoveTo(int x, int y);
  void MoveRel(int dx, int dy);
  void QueryPosn(int* x, int* y) const;
  Point* CurPos() { return &position; }
  void ClipRect(Rect const* r);
  void ResetClipRect();
  Rect const& ClipRect() const { return clip; }
  int ClipMinX() const { return clip.x0; }
  int ClipMaxX() const { return clip.x0 + clip.Width(); }
  void DSync() {
    if (d_sync != nullptr) d_sync();
  }

  void DrawRect(int x0, int y0, int x1, int y1, int colour);
  void BitBlit(int sx, int sy, int dx, int dy, int w, int h);
  void VertLine(int x, int y0, int y1, unsigned colour);
  void HorzLine(int x0, int y, int x1, unsigned colour);
  void LineTo(int x, int y);
  void LineRel(int dx, int dy);
  void DrawMarkPoint(int x, int y, unsigned colour);
  void DirectRectFill(unsigned long rowOffset, Rect const* r, unsigned colour);
  void DirectRect(unsigned long rowOffset, Rect const* r, unsigned colour);
  void WaveRectFill(Rect const* r, unsigned colour) {
    DrawRect(r->x0, r->y0, r->x1, r->y1, colour);
  }
  void EraseRect(Rect const* r, unsigned colour) { DrawRect(r->x0, r->y0, r->x1, r->y1, colour); }
  void DrawWaveSegment(int x0, int y0, int x1, int y1, int colour);
  // Kept for its callers: lines between two points are drawn as
  // horizontal and vertical lines, so this draws nothing.
  void DirectLine(unsigned long, Point const*, Point const*, unsigned) {}

  // Copies from the off-screen pages.
  void UpdateMainScreen(Rect const* r);
  void UpdateCents(Rect const* r);
  void UpdateTrackBar(Rect const* r, int sx, int sy);
  void ScrollTracksRect(Rect const* r, int d);
  void ScrollScale(Rect const* r, int d);

  // A bitmap's rows into the frame buffer at (x, rowBase + y); no clipping
  // but the frame buffer's own edges.
  void DirectBlitToBackground(IndexedBitmap const* b, int rowBase, int x, int y);
  // The frame buffer at (x, y) into all of b.
  void DirectCopyBackgroundToBitmap(IndexedBitmap* b, int x, int y) const;
  void EraseBackGround();

  // Copies of the pictures held in page 1.
  void UpdateLCDScreen(Rect const* r);
  void UpdateBackgroundTaskLCDScreen(Rect const* r);
  void UpdateGFXPerfScreen(Rect const* r);
  void UpdateClockDisplay(Rect const* r);
  void EraseRectToBkgrd(Rect const* r);
  void Direct3dRect(unsigned long rowOffset, Rect const* r, unsigned pressed);

  // Labels: a track-number label and a meter's digit cell (transparent).
  void UpdateInOutScreen(int x, int y, int number, int group);
  void UpdateLEDTrackNum(int x, int y, int col, int row);

  // Text from the glyph strips. Font codes: 0 normal, 1 bold, 2 small.
  void SetFont(int code) { font = code; }
  int CurFont() const { return font; }
  void TextAlign(int, int) {}
  // Pen text on the background colour at the position (the font's strip
  // recoloured); the first line only, cut to the clip's size.
  void GFXPrintf(char const* format, ...) __attribute__((format(printf, 2, 3)));
  void GFXPrintf(int x, int y, char const* format, ...) __attribute__((format(printf, 4, 5)));
  void GFXVPrintf(char const* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Bold text in colour 254 over the skin page's pixels under it.
  void GFXBPrintf(int x, int y, char const* format, ...) __attribute__((format(printf, 4, 5)));
  void GFXBVPrintf(char const* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Pen text without its background box (GFX print otherwise).
  void GFXTransparentPrintf(int x, int y, char const* format, ...)
      __attribute__((format(printf, 4, 5)));
  // Pen text centred on the position, unformatted; nothing when the
  // position is at the left edge or within 100 columns of the right.
  void DrawString(char const* text);
  // Pixels of the text in the current font.
  int TextWidth(char const* text) const;
  void DrawTransparentString(char const* text);
  void DrawTransparentString(char const* text, bool centre, bool clipRight);
  void DrawTransparentBString(char const* text, bool centre);
  void DrawTransparentStatusString(char const* text, bool centre, bool clipRight);
  void DrawString(char const* text, int small, int colour, int align, bool shortRows);
  void DrawTimeString(char const* text, int small, int colour, int align, bool shortRows);
  // One LCD line; spaces of text become "_" in place.
  void WriteLCDString(Rect const* r, char* text, int line);
  // Loads the timecode strip into page 1.
  void CreateSMPTEDisplayText();
  void WriteSMPTEString(Rect* out, char const* text, unsigned count, char const* sub,
                        bool flashing);

 private:
  // Rows of the whole frame buffer.
  int FrameRows() const { return 13 * height; }
  // The box GFX text takes: the text's width and the font's height (one
  // more when bold), each cut to the clip's and the text bitmap's size.
  enum class Style { kOpaque, kTransparent, kBold };
  void TextBox(char const* text, Style style, int* w, int* h) const;
  void RenderText(char const* text, int x0, int y0, Style style);
  // Formats into the print buffer and renders its first line.
  void PrintLine(Style style, char const* format, va_list args)
      __attribute__((format(printf, 3, 0)));
  void Transparent(char const* text, int strip, bool centre, bool clipRight, int stopColumn);
  void Coloured(char const* text, int small, int colour, int align, bool shortRows, bool time);
  // Copies the non-zero pixels of a w x h block (rows at the screen width).
  void CopyOpaquePixels(int sx, int sy, int dx, int dy, int w, int h, bool clipRight);
  int penColor;
  int backColor;
  int font = 0;
  Point position;
  Rect clip;
};

extern DirectScreen* theScreen;
