// The button codes of the front panel, the KP-4, the foot switches, the
// desktop keyboard and the virtual keys of menus, macros and links: their
// names (the key log and macro files store buttons by name), the characters
// they type and whether they repeat while held. A code is below kCodes.
#pragma once

#include <cstdint>

class Buttons {
 public:
  static constexpr unsigned kCodes = 524;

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
    HELP = 522,
    FIND = 523,
  };

  // Filled by Init (the first singleton of the start-up; also done when the
  // program is loaded, so the tables are never empty).
  static char const* name[kCodes];
  static int32_t toAscii[kCodes];
  static int32_t isRepeat[kCodes];

  static void Init();
  static void Quit() {}

  static bool IsTrack(unsigned c) { return c >= 1 && c <= TRACK48; }
  static bool IsTransport(unsigned c) { return c >= 49 && c <= 60; }
  static bool Is2ndFunc(unsigned c) { return c >= 69 && c <= 73; }
  static bool IsFootSwitch(unsigned c) { return c >= 104 && c <= 106; }
  static bool IsNumeric(unsigned c) { return c >= 109 && c <= 118; }
  static bool IsAlpha(unsigned c) { return c >= 119 && c <= 144; }
  static bool IsAlphaNum(unsigned c) { return c >= 109 && c <= 144; }
  static bool IsPrint(unsigned c) { return (c >= 108 && c <= 148) || (c >= 456 && c <= 471); }
  static bool IsSpecial(unsigned c) { return c >= 175 && c <= 187; }
  static bool IsMacro(unsigned c) { return c >= 395 && c <= 410; }
  static bool IsPlayMacro(unsigned c) { return c >= 395 && c <= 402; }
  static bool IsRecordMacro(unsigned c) { return c >= 403 && c <= 410; }
  static int WhichMacro(unsigned c) {
    return IsPlayMacro(c)     ? static_cast<int>(c) - 394
           : IsRecordMacro(c) ? static_cast<int>(c) - 402
                              : 0;
  }

  // The character of a code, 0 when it has none (also for a code out of range).
  static int ToAscii(unsigned code) { return code < kCodes ? toAscii[code] : 0; }
  static int IsAscii(unsigned code) { return ToAscii(code); }
  // REWIND (FP), FASTFWD (FP), UP, DOWN, LEFT, RIGHT and every code with a
  // character.
  static int IsRepeat(unsigned code) { return code < kCodes ? isRepeat[code] : 0; }
  // "?UNKNOWN?" for a code without a name (or out of range).
  static char const* Name(unsigned code);
  // The lowest code whose name matches in full, case-sensitively; 0 ("NULL")
  // when none does.
  static unsigned ButtonValue(char const* name);
};
