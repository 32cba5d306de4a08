// The button codes of the front panel, the KP-4 and the desktop keyboard,
// their names and their classes. A code is below kCodes.
#pragma once

namespace Buttons {

constexpr unsigned kCodes = 524;

enum Code : unsigned {
  TRACK1 = 1,
  TRACK2 = 2,
  TRACK48 = 48,
  PLAY = 49,
  REVPLAY = 50,
  RECORD = 51,
  STOP = 52,
  REWIND = 53,
  FASTFWD = 54,
  PLAY_FP = 55,
  REVPLAY_FP = 56,
  RECORD_FP = 57,
  STOP_FP = 58,
  REWIND_FP = 59,
  FASTFWD_FP = 60,
  MENUESC_FP = 61,
  UP = 62,
  DOWN = 63,
  CYCLE = 70,
  RECSAFE = 82,
  MENUPREV = 97,
  ENTER = 99,
  LEFT = 100,
  RIGHT = 101,
  CANCEL = 102,
  SHIFT = 103,
  FOOT_STOP_PLAY = 104,
  FOOT_GOTO_LAST = 105,
  FOOT_PUNCH_IN = 106,
  BACKSPACE = 107,
  SPACE = 108,
  DIGIT0 = 109,
  LETTER_A = 119,
  LETTER_C = 121,
  LETTER_P = 134,
  LETTER_R = 136,
  LETTER_S = 137,
  LETTER_Z = 144,
  MINUS = 147,
  PLUS = 148,
  TRACK_SHIFT = 149,
  ARM_ALL = 170,
  LINK_ACCEPT = 174,
  DEBUG_RESET = 176,
  GRAFIX_DEBUG = 177,
  LIST_DEBUG = 179,
  MUNGE_DEBUG = 180,
  FILE_DEBUG = 181,
  DEBUG = 182,
  SYNC_DEBUG = 183,
  TASK_STATUS = 184,
  MACRO1 = 395,
  RECORD_MACRO8 = 410,
};

inline int IsTrack(unsigned c) { return c >= 1 && c <= 48; }
inline int IsTransport(unsigned c) { return c >= 49 && c <= 60; }
inline int Is2ndFunc(unsigned c) { return c >= 69 && c <= 73; }
inline int IsFootSwitch(unsigned c) { return c >= 104 && c <= 106; }
inline int IsNumeric(unsigned c) { return c >= 109 && c <= 118; }
inline int IsAlpha(unsigned c) { return c >= 119 && c <= 144; }
inline int IsAlphaNum(unsigned c) { return c >= 109 && c <= 144; }
inline int IsPrint(unsigned c) { return (c >= 108 && c <= 148) || (c >= 456 && c <= 471); }
inline int IsSpecial(unsigned c) { return c >= 175 && c <= 187; }
inline int IsMacro(unsigned c) { return c >= 395 && c <= 410; }
inline int IsPlayMacro(unsigned c) { return c >= 395 && c <= 402; }
inline int IsRecordMacro(unsigned c) { return c >= 403 && c <= 410; }
inline int WhichMacro(unsigned c) {
  return IsPlayMacro(c)     ? static_cast<int>(c) - 394
         : IsRecordMacro(c) ? static_cast<int>(c) - 402
                            : 0;
}

// The character of a code, 0 when it has none.
int ToAscii(unsigned code);
inline int IsAscii(unsigned code) { return ToAscii(code); }
// REWIND (FP), FASTFWD (FP), the arrows and every code with a character.
int IsRepeat(unsigned code);
// "?UNKNOWN?" for a code without a name.
char const* Name(unsigned code);
// The code whose name matches exactly, 0 when none.
unsigned ButtonValue(char const* name);

}  // namespace Buttons
