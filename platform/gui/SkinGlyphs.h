// Where the display's pre-drawn text lives in its skin: the glyph strips,
// the LCD character strip, the timecode digit strip, the digit cells and
// the track-number labels, each a picture copied into the off-screen pages.
// The skin's maker draws the pictures from these same numbers and the
// display reads them by them, so the two always agree.
#pragma once

namespace grafglyphs {

// A glyph: its column in the strip and its width. The strips hold codes 33
// upwards one after another, one column apart, and the space at the end.
struct Glyph {
  int x;
  int width;
};

struct Strip {
  int first;      // lowest code (32, the space)
  int last;       // highest code
  int width;      // every glyph's width (the strips are monospaced)
  int rows;       // rows of the transparent strip
  int baseline;   // baseline row inside a cell, for the skin's maker
  int pixelSize;  // the face's size the maker renders at
  bool bold;
  constexpr int Count() const { return last - first + 1; }
  constexpr Glyph At(int code) const {
    if (code < first || code > last) code = first;
    if (code == 32) return {(last - 32) * (width + 1), width};
    return {(code - 33) * (width + 1), width};
  }
  // Columns the whole strip takes.
  constexpr int Columns() const { return (last - 32) * (width + 1) + width; }
};

inline constexpr Strip kNormal{32, 127, 6, 11, 9, 11, false};
// The strips end left of column 736, where page 1 holds the cents label.
inline constexpr Strip kBold{32, 126, 6, 11, 9, 11, true};
inline constexpr Strip kSmall{32, 126, 5, 8, 7, 8, false};

// Rows of the transparent strips in the frame buffer (plus the screen
// height H); their pictures start 3 rows higher but for the small one.
inline constexpr int kNormalStripRow = 57;
inline constexpr int kBoldStripRow = 73;
inline constexpr int kSmallStripRow = 86;

// The coloured strips at the bottom of page 2, rows 3H - fromBottom, 15
// rows each: picture name, strip, text colour, background colour.
struct ColourStrip {
  char const* name;
  int fromBottom;
  Strip const* strip;
  int text;
  int back;
};
inline constexpr ColourStrip kColourStrips[] = {
    {"YELLOWS.bmp", 220, &kSmall, 4, 255},  {"WHITES.bmp", 205, &kSmall, 254, 255},
    {"YELLFNT.bmp", 190, &kNormal, 4, 255}, {"REDS.bmp", 170, &kSmall, 175, 255},
    {"GREENS.bmp", 155, &kSmall, 39, 255},  {"CYAN_W.bmp", 140, &kNormal, 255, 4},
    {"CYAN_B.bmp", 125, &kNormal, 4, 255},  {"WHITE_B.bmp", 110, &kNormal, 4, 47},
    {"BLACK_W.bmp", 95, &kNormal, 255, 4},
};

// The LCD's 9 x 12 cells: codes 33 to "P" in the first row, the rest in
// the second (picture "GrnPnl Font Test.bmp" at (0, H + 10)).
inline constexpr int kLcdCellWidth = 9;
inline constexpr int kLcdCellHeight = 12;
inline constexpr int kLcdRow1 = 11;  // + H
inline constexpr int kLcdRow2 = 26;  // + H
inline constexpr int kLcdText = 0;
inline constexpr int kLcdBack = 39;

// The timecode strip "SMPTEFNT.bmp" at (0, H + 399): four lines of 32 rows
// (big, small, big flashing, small flashing) at these offsets from its top.
inline constexpr int kSmpteLines[4] = {0, 33, 80, 113};
inline constexpr int kSmpteLineHeight = 32;
// Index: "." 0, space 1, "0" to "9" 2 to 11, ":" 12, ";" 13.
inline constexpr int kSmpteX[14] = {0,   318, 26,  53,  80,  106, 133,
                                    160, 186, 213, 240, 266, 293, 310};
inline constexpr int kSmpteBig[14] = {8, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 8, 8};
inline constexpr int kSmpteSmall[14] = {4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 4, 4};
inline constexpr char kSmpteChars[15] = "./0123456789:;";  // index 1 is the space
inline constexpr int kSmpteText = 4;
inline constexpr int kSmpteFlash = 175;
inline constexpr int kSmpteBack = 255;

// Digit cells "LED Nums 1-24.bmp" ... "LED Nums 73-96.bmp": 24 cells of
// 20 x 13 at column n x 25.
inline constexpr int kLedCellWidth = 20;
inline constexpr int kLedCellHeight = 13;
inline constexpr int kLedCellPitch = 25;
inline constexpr int kLedText = 4;

// Track-number labels "In-Out 02.bmp" (tracks 1 to 24) and the later
// groups: 64 columns apart from x 350, one 58 x 15 cell a number from the
// picture's column 3, 24 cells one under the other.
inline constexpr int kInOutX = 350;
inline constexpr int kInOutPitch = 64;
inline constexpr int kInOutCellWidth = 58;
inline constexpr int kInOutCellHeight = 15;
inline constexpr int kInOutText = 254;

}  // namespace grafglyphs
