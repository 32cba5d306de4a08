// The platform's key codes (1 to 105, the standard set the recorder's key
// table is written for) and the two ways keys reach us: SDL scancodes from
// a window, and the bytes of a terminal in headless mode. docs/keyboard.md
// lists which computer key is which code and which recorder button.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::gui {

enum Key : int32_t {
  kNoKey = 0,
  kEscape = 1,
  kF1 = 2,  // F1 to F12 are 2 to 13
  kF12 = 13,
  kPrintScreen = 14,
  kScrollLock = 15,
  kPause = 16,
  kGrave = 17,
  kDigit1 = 18,  // 1 to 9 are 18 to 26, 0 is 27
  kDigit0 = 27,
  kMinus = 28,
  kEquals = 29,
  kBackspace = 30,
  kInsert = 31,
  kHome = 32,
  kPageUp = 33,
  kNumLock = 34,
  kPadSlash = 35,
  kPadStar = 36,
  kPadMinus = 37,
  kTab = 38,
  kQ = 39,
  kW = 40,
  kE = 41,
  kR = 42,
  kT = 43,
  kY = 44,
  kU = 45,
  kI = 46,
  kO = 47,
  kP = 48,
  kLeftBracket = 49,
  kRightBracket = 50,
  kBackslash = 51,
  kDelete = 52,
  kEnd = 53,
  kPageDown = 54,
  kPad7 = 55,
  kPad8 = 56,
  kPad9 = 57,
  kPadPlus = 58,
  kCapsLock = 59,
  kA = 60,
  kS = 61,
  kD = 62,
  kF = 63,
  kG = 64,
  kH = 65,
  kJ = 66,
  kK = 67,
  kL = 68,
  kSemicolon = 69,
  kQuote = 70,
  kEnter = 71,
  kPad4 = 72,
  kPad5 = 73,
  kPad6 = 74,
  kLeftShift = 75,
  kZ = 76,
  kX = 77,
  kC = 78,
  kV = 79,
  kB = 80,
  kN = 81,
  kM = 82,
  kComma = 83,
  kPeriod = 84,
  kSlash = 85,
  kRightShift = 86,
  kUp = 87,
  kPad1 = 88,
  kPad2 = 89,
  kPad3 = 90,
  kPadEnter = 91,
  kLeftControl = 92,
  kLeftAlt = 93,
  kSpace = 94,
  kRightAlt = 95,
  kRightControl = 96,
  kLeft = 97,
  kDown = 98,
  kRight = 99,
  kPad0 = 100,
  kPadPeriod = 101,
  kLeftOption = 102,
  kRightOption = 103,
  kMenu = 104,
  kSysRq = 105,
  kLastKey = 105,
};

// What a terminal key may carry beside its key code (TerminalKeys): typed
// with Control (a control byte: the letter's key), with Alt (Escape before
// the byte, or a sequence's modifier) or with Shift (a sequence's modifier).
constexpr int32_t kKeyMask = 0xFFFF;
constexpr int32_t kCtrlFlag = 1 << 16;
constexpr int32_t kAltFlag = 1 << 17;
constexpr int32_t kShiftFlag = 1 << 18;

// The key of an SDL scancode (USB HID usage numbers), kNoKey for others.
int32_t KeyForScancode(int scancode);

// Terminal bytes to keys. Letters (either case), digits (as the numeric
// pad's, so that they type digits), the punctuation of the main keyboard,
// Enter (CR, LF or CR-LF), Tab, Backspace, space, Escape and the escape sequences of arrows,
// F1-F12, Insert, Delete, Home, End, Page Up and Page Down, with their
// Shift and Alt modifiers ("\x1b[1;2P" is Shift+F1); the other control
// bytes are their letters with kCtrlFlag, Escape and a byte with a key
// that byte with kAltFlag. A byte without a key is dropped. A lone Escape is only known as such
// when the next byte does not go on with a sequence, or at Flush (end of input, or the reader found
// nothing more within its wait).
class TerminalKeys {
 public:
  // Appends the keys this byte completes.
  void Feed(unsigned char byte, std::vector<int32_t>& keys);
  // Ends a waiting sequence: a lone Escape becomes the Escape key, an
  // unfinished sequence is dropped.
  void Flush(std::vector<int32_t>& keys);
  bool Pending() const { return length > 0; }

  // The key of one plain byte, kNoKey when it has none (a control byte:
  // its letter with kCtrlFlag).
  static int32_t KeyForByte(unsigned char byte);

 private:
  // The key of a finished sequence ("\x1b[A", "\x1b[15~", "\x1bOP" ...).
  int32_t KeyForSequence() const;
  int32_t PlainKeyForSequence() const;
  unsigned char sequence[8] = {};
  int length = 0;
  // A CR-LF pair is one Enter, as a lone CR or LF is.
  bool afterCR = false;
};

}  // namespace platform::gui
