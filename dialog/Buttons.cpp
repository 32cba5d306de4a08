/*
 * Maps button codes to names and characters and back. Name and ButtonValue share one table, filled
 * on first use from number ranges and from the list of single names, while ToAscii works on the
 * code ranges alone. A code can therefore have a character but no name: 459 gives '!' and is still
 * "?UNKNOWN?".
 */
#include "dialog/Buttons.h"

#include <cstdio>
#include <cstring>

namespace Buttons {

namespace {

struct Named {
  unsigned code;
  char const* name;
};

// The named codes beyond the track, digit and letter ranges.
constexpr Named kNames[] = {
    {49, "PLAY"},
    {50, "REV-PLAY"},
    {51, "RECORD"},
    {52, "STOP"},
    {53, "REWIND"},
    {54, "FASTFWD"},
    {55, "PLAY (FP)"},
    {56, "REV-PLAY (FP)"},
    {57, "RECORD (FP)"},
    {58, "STOP (FP)"},
    {59, "REWIND (FP)"},
    {60, "FASTFWD (FP)"},
    {61, "MENU/ESC (FP)"},
    {62, "UP"},
    {63, "DOWN"},
    {64, "MARK LOC"},
    {66, "RECALL LOC"},
    {70, "CYCLE"},
    {82, "REC SAFE"},
    {84, "TRACK SOLO"},
    {97, "MENU/PREV"},
    {99, "ENTER"},
    {100, "LEFT"},
    {101, "RIGHT"},
    {102, "CANCEL"},
    {103, "SHIFT"},
    {104, "FOOT STOP PLAY"},
    {105, "FOOT GOTO LAST"},
    {106, "FOOT PUNCH IN"},
    {107, "BACKSPACE"},
    {108, "SPACE"},
    {145, "#"},
    {146, "&"},
    {147, "MINUS"},
    {148, "PLUS"},
    {149, "TRACK SHIFT"},
    {150, "SHUTTLE"},
    {151, "JOG"},
    {170, "ARM_ALL"},
    {171, "LINK CANCEL"},
    {172, "LINK YES"},
    {173, "LINK NO"},
    {174, "LINK ACCEPT"},
    {176, "DEBUG RESET"},
    {177, "GRAFIX DEBUG"},
    {179, "LIST DEBUG"},
    {180, "MUNGE DEBUG"},
    {181, "FILE DEBUG"},
    {182, "DEBUG"},
    {183, "SYNC DEBUG"},
    {184, "TASK STATUS"},
    {427, "ZOOM SOLO"},
};

// Built once: "TRACK n", "SOLO n", "EDIT n", the digits, the letters and the
// macro keys come from their ranges.
struct NameTable {
  // The zero fill matters twice: an empty text marks a code without a name, and it ends the letter
  // names, which are stored as one character.
  char text[kCodes][24] = {};
  NameTable() {
    for (unsigned c = 1; c <= 48; c++) {
      std::snprintf(text[c], sizeof text[c], "TRACK %u", c);
      // The offsets make n count from 1: SOLO 1 is code 236 and SOLO 48 is 283, EDIT 1 is 332.
      std::snprintf(text[235 + c], sizeof text[c], "SOLO %u", c);
      std::snprintf(text[331 + c], sizeof text[c], "EDIT %u", c);
    }
    for (unsigned d = 0; d < 10; d++) std::snprintf(text[109 + d], sizeof text[0], "%u", d);
    for (unsigned l = 0; l < 26; l++) text[119 + l][0] = static_cast<char>('A' + l);
    for (unsigned m = 1; m <= 8; m++) {
      std::snprintf(text[394 + m], sizeof text[0], "MACRO%u", m);
      std::snprintf(text[402 + m], sizeof text[0], "RECORD MACRO%u", m);
    }
    for (Named const& n : kNames) std::snprintf(text[n.code], sizeof text[0], "%s", n.name);
  }
};

NameTable const& Table() {
  static NameTable const table;
  return table;
}

constexpr char kPunctuation[] = ".,?!;:'\"()><%@*$";

}  // namespace

int ToAscii(unsigned c) {
  if (c == 107) return 8;
  if (c == 108) return ' ';
  if (c >= 109 && c <= 118) return static_cast<int>('0' + (c - 109));
  if (c >= 119 && c <= 144) return static_cast<int>('A' + (c - 119));
  if (c == 145) return '#';
  if (c == 146) return '&';
  if (c == 147) return '-';
  if (c == 148) return '+';
  // The range holds 16 codes for the 16 characters of kPunctuation, so both have to change
  // together; 471 picks the last one, '$'.
  if (c >= 456 && c <= 471) return kPunctuation[c - 456];
  return 0;
}

int IsRepeat(unsigned c) {
  // Backspace repeats as well, since its character is 8 and not 0.
  return c == 59 || c == 60 || c == 62 || c == 63 || c == 100 || c == 101 || ToAscii(c) != 0;
}

char const* Name(unsigned code) {
  // The range test comes first so that a code of kCodes or more never indexes the table.
  if (code >= kCodes || Table().text[code][0] == '\0') return "?UNKNOWN?";
  return Table().text[code];
}

unsigned ButtonValue(char const* name) {
  if (name == nullptr) return 0;
  for (unsigned c = 1; c < kCodes; c++)
    if (std::strcmp(Table().text[c], name) == 0) return c;
  return 0;
}

}  // namespace Buttons
