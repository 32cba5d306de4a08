// Terminal bytes and SDL scancodes to the platform's key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Keys.h"

namespace keys_test {
using namespace platform::gui;

namespace {

std::vector<int32_t> Decode(std::string const& bytes, bool flush = true) {
  TerminalKeys t;
  std::vector<int32_t> keys;
  for (unsigned char c : bytes) t.Feed(c, keys);
  if (flush) t.Flush(keys);
  return keys;
}

}  // namespace

TEST(TerminalKeysTest, BytesAndSequencesGiveTheirKeys) {
  struct Case {
    std::string bytes;
    std::vector<int32_t> keys;
  } const cases[] = {
      // A capital is its letter with Shift.
      {"aZ", {kA, kZ | kShiftFlag}},
      {"07", {kPad0, kPad7}},
      {" \r\n\x7f\t", {kSpace, kEnter, kBackspace, kTab}},
      {"\n\n\r\r", {kEnter, kEnter, kEnter, kEnter}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[24~", {kF1, kF1 + 3, kF1 + 4, kF12}},
      {"\x1b[5~\x1b[6~\x1b[3~\x1b[H", {kPageUp, kPageDown, kDelete, kHome}},
      {"\\/+-", {kBackslash, kSlash, kPadPlus, kMinus}},
      // Escape before a byte with a key is Alt (a terminal's Meta); before
      // one without, and at the end of input, it is itself.
      {"\x1bq\x1b-", {kQ | kAltFlag, kMinus | kAltFlag}},
      {"\x1b\x1c", {kEscape}},
      {"\x1b", {kEscape}},
      // Control bytes are their letters with Control.
      {"\x01\x12\x18", {kA | kCtrlFlag, kR | kCtrlFlag, kX | kCtrlFlag}},
      // A sequence's modifier: Shift and Alt are kept, Control is not.
      {"\x1b[1;2P\x1b[15;2~\x1b[24;3~\x1b[1;5Aa",
       {kF1 | kShiftFlag, (kF1 + 4) | kShiftFlag, kF12 | kAltFlag, kUp, kA}},
      // Unknown sequences and bytes without keys are dropped, nothing after them lost.
      {"\x1b[99~x\x1cy", {kX, kY}},
  };
  for (Case const& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes;
}

TEST(TerminalKeysTest, EscapeWaitsUntilTheSequenceIsKnown) {
  TerminalKeys t;
  std::vector<int32_t> keys;
  t.Feed(0x1b, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(t.Pending());
  t.Feed('[', keys);
  EXPECT_TRUE(keys.empty());
  t.Feed('A', keys);
  EXPECT_EQ(keys, std::vector<int32_t>{kUp});
  EXPECT_FALSE(t.Pending());
}

TEST(ScancodeTest, KeysOfTheWindow) {
  // USB HID usages: a 4, 1 30, 0 39, F1 58, F12 69, Return 40, Space 44,
  // Up 82, left control 224, keypad 0 98, print screen 70, pause 72.
  struct Case {
    int scancode;
    int32_t key;
  } const cases[] = {
      {4, kA},     {29, kZ},           {30, kDigit1}, {39, kDigit0}, {58, kF1},
      {69, kF12},  {40, kEnter},       {44, kSpace},  {82, kUp},     {224, kLeftControl},
      {98, kPad0}, {70, kPrintScreen}, {72, kPause},  {0, kNoKey},   {300, kNoKey}};
  for (Case const& c : cases) EXPECT_EQ(KeyForScancode(c.scancode), c.key) << c.scancode;
}

}  // namespace keys_test
