// The platform's key codes (1 to 105, the standard set the recorder's key table is written for).
#include "platform/gui/Keys.h"

#include <cstring>

namespace platform::gui {

namespace {

// USB HID usage numbers, which SDL's scancodes are.
struct ScanPair {
  int scancode;
  int32_t key;
};
constexpr ScanPair kScan[] = {
    {40, kEnter},        {41, kEscape},    {42, kBackspace},    {43, kTab},
    {44, kSpace},        {45, kMinus},     {46, kEquals},       {47, kLeftBracket},
    {48, kRightBracket}, {49, kBackslash}, {50, kBackslash},    {51, kSemicolon},
    {52, kQuote},        {53, kGrave},     {54, kComma},        {55, kPeriod},
    {56, kSlash},        {57, kCapsLock},  {70, kPrintScreen},  {71, kScrollLock},
    {72, kPause},        {73, kInsert},    {74, kHome},         {75, kPageUp},
    {76, kDelete},       {77, kEnd},       {78, kPageDown},     {79, kRight},
    {80, kLeft},         {81, kDown},      {82, kUp},           {83, kNumLock},
    {84, kPadSlash},     {85, kPadStar},   {86, kPadMinus},     {87, kPadPlus},
    {88, kPadEnter},     {89, kPad1},      {90, kPad2},         {91, kPad3},
    {92, kPad4},         {93, kPad5},      {94, kPad6},         {95, kPad7},
    {96, kPad8},         {97, kPad9},      {98, kPad0},         {99, kPadPeriod},
    {100, kBackslash},   {101, kMenu},     {154, kSysRq},       {224, kLeftControl},
    {225, kLeftShift},   {226, kLeftAlt},  {227, kLeftOption},  {228, kRightControl},
    {229, kRightShift},  {230, kRightAlt}, {231, kRightOption},
};

// The letters' keys in alphabetical order.
constexpr int32_t kLetters[26] = {kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
                                  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ};
// Digits typed on a terminal are the numeric pad's: those give the digit
// buttons (the main row's digits are function keys of the recorder).
constexpr int32_t kPadDigits[10] = {kPad0, kPad1, kPad2, kPad3, kPad4,
                                    kPad5, kPad6, kPad7, kPad8, kPad9};

}  // namespace

int32_t KeyForScancode(int scancode) {
  if (scancode >= 4 && scancode <= 29) return kLetters[scancode - 4];
  if (scancode >= 30 && scancode <= 38) return kDigit1 + (scancode - 30);
  if (scancode == 39) return kDigit0;
  if (scancode >= 58 && scancode <= 69) return kF1 + (scancode - 58);
  for (ScanPair const& p : kScan)
    if (p.scancode == scancode) return p.key;
  return kNoKey;
}

int32_t TerminalKeys::KeyForByte(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return kLetters[byte - 'a'];
  // A capital is the letter with Shift, as the computer keyboard typed it.
  if (byte >= 'A' && byte <= 'Z') return kShiftFlag | kLetters[byte - 'A'];
  if (byte >= '0' && byte <= '9') return kPadDigits[byte - '0'];
  switch (byte) {
    case '\r':
    case '\n': return kEnter;
    case '\t': return kTab;
    case 0x7F:
    case 0x08: return kBackspace;
    case ' ': return kSpace;
    case 0x1B: return kEscape;
    case '`': return kGrave;
    case '-': return kMinus;
    case '=': return kEquals;
    case '[': return kLeftBracket;
    case ']': return kRightBracket;
    case '\\': return kBackslash;
    case ';': return kSemicolon;
    case '\'': return kQuote;
    case ',': return kComma;
    case '.': return kPeriod;
    case '/': return kSlash;
    case '+': return kPadPlus;
    case '*': return kPadStar;
    default:
      // Control and a letter.
      if (byte >= 0x01 && byte <= 0x1A) return kCtrlFlag | kLetters[byte - 1];
      return kNoKey;
  }
}

int32_t TerminalKeys::KeyForSequence() const {
  int32_t const key = PlainKeyForSequence();
  if (key == kNoKey) return kNoKey;
  // "\x1b[1;2P", "\x1b[15;3~": the modifier after the ';' is 1 + a sum
  // of 1 Shift, 2 Alt, 4 Control (which changes nothing here).
  int modifier = 0;
  bool after = false;
  for (int i = 2; i < length - 1; i++) {
    if (sequence[i] == ';') {
      after = true;
      modifier = 0;
    } else if (after) {
      modifier = modifier * 10 + (sequence[i] - '0');
    }
  }
  int32_t flags = 0;
  if (modifier > 1) {
    if ((modifier - 1) & 1) flags |= kShiftFlag;
    if ((modifier - 1) & 2) flags |= kAltFlag;
  }
  return key | flags;
}

int32_t TerminalKeys::PlainKeyForSequence() const {
  // sequence[0] is Escape; [1] is '[' or 'O'.
  unsigned char const last = sequence[length - 1];
  // "\x1b[1;5A": a modifier's parameters before the final letter.
  if (last != '~') {
    switch (last) {
      case 'A': return kUp;
      case 'B': return kDown;
      case 'C': return kRight;
      case 'D': return kLeft;
      case 'H': return kHome;
      case 'F': return kEnd;
      case 'P': return kF1;
      case 'Q': return kF1 + 1;
      case 'R': return kF1 + 2;
      case 'S': return kF1 + 3;
      default: return kNoKey;
    }
  }
  if (last != '~' || sequence[1] != '[') return kNoKey;
  int n = 0;
  for (int i = 2; i < length - 1 && sequence[i] != ';'; i++) {
    if (sequence[i] < '0' || sequence[i] > '9') return kNoKey;
    n = n * 10 + (sequence[i] - '0');
  }
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4:
    case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: return kF1;
    case 12: return kF1 + 1;
    case 13: return kF1 + 2;
    case 14: return kF1 + 3;
    case 15: return kF1 + 4;
    case 17: return kF1 + 5;
    case 18: return kF1 + 6;
    case 19: return kF1 + 7;
    case 20: return kF1 + 8;
    case 21: return kF1 + 9;
    case 23: return kF1 + 10;
    case 24: return kF12;
    default: return kNoKey;
  }
}

void TerminalKeys::Feed(unsigned char byte, std::vector<int32_t>& keys) {
  bool const crBefore = afterCR;
  afterCR = byte == '\r';
  if (length == 0 && byte == '\n' && crBefore) return;
  if (length == 0) {
    if (byte == 0x1B) {
      sequence[length++] = byte;
      return;
    }
    int32_t const key = KeyForByte(byte);
    if (key != kNoKey) keys.push_back(key);
    return;
  }
  if (length == 1) {
    if (byte == '[' || byte == 'O') {
      sequence[length++] = byte;
      return;
    }
    // Escape and a byte with a key: that key with Alt (a terminal's Meta).
    int32_t const key = byte != 0x1B ? KeyForByte(byte) : kNoKey;
    if (key != kNoKey) {
      length = 0;
      keys.push_back(key | kAltFlag);
      return;
    }
    // Escape alone, then a new byte.
    length = 0;
    keys.push_back(kEscape);
    Feed(byte, keys);
    return;
  }
  sequence[length++] = byte;
  // A sequence ends with its first byte outside digits and ';'.
  bool const ends = !((byte >= '0' && byte <= '9') || byte == ';');
  if (ends || length == static_cast<int>(sizeof sequence)) {
    int32_t const key = ends ? KeyForSequence() : kNoKey;
    length = 0;
    if (key != kNoKey) keys.push_back(key);
  }
}

void TerminalKeys::Flush(std::vector<int32_t>& keys) {
  if (length == 1) keys.push_back(kEscape);
  length = 0;
}

}  // namespace platform::gui
