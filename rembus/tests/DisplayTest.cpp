/*
 * Checks the display model through its public calls: the two 16-column text rows, the blinking
 * cursor, the lamps and the start state. Each test builds its own Display, which installs itself
 * as theDisplay and withdraws when it is destroyed, so no text or lamp passes from one test to the
 * next. Only the source for tracks 49 to 96 is static and has to be removed by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "rembus/Display.h"

namespace display_test {

namespace {

std::string Row(LCD const& lcd, int row) { return lcd.Line(row); }

}  // namespace

TEST(DisplayModel, LcdCutsAtColumn16AndIgnoresOtherRows) {
  Display display(nullptr);
  EXPECT_EQ(theDisplay, &display);
  LCD* lcd = display.Lcd();
  int const before = lcd->Changes();
  lcd->WriteString(10, 0, "ABCDEFGHIJ", 1);
  EXPECT_STREQ(lcd->Line(0), "          ABCDEF");
  lcd->WriteString(0, 1, "X", 0);
  EXPECT_STREQ(lcd->Line(1), "X               ");
  EXPECT_EQ(lcd->Changes() - before, 1);  // only the write with update
  lcd->WriteString(0, 2, "lost", 1);
  // A start left of the row is refused outright, not clipped to the part that would fit.
  lcd->WriteString(-1, 0, "lost", 1);
  lcd->WriteChar(16, 0, 'Z', 0);
  lcd->Clear(-1, 0);
  EXPECT_STREQ(lcd->Line(0), "          ABCDEF");
  // Text holds both rows back to back, 32 characters without a separator.
  EXPECT_EQ(std::string(lcd->Text()), "          ABCDEFX               ");
}

TEST(DisplayModel, WritersTable) {
  struct Case {
    char const* what;
    void (*write)(LCD*);
    char const* row0;
    char const* row1;
  };
  // Centred text starts at (16 - length) / 2, rounded down: "ABC" at column 6, "XY" at column 7.
  // Every case checks both rows, so a write that spills into the other row is caught.
  Case const cases[] = {
      {"centred on a blanked row", [](LCD* l) { l->CenterString(1, "ABC", 1, 0); },
       "0123456789ABCDEF", "      ABC       "},
      {"centred without clearing", [](LCD* l) { l->CenterString(0, "XY", 0, 0); },
       "0123456XY9ABCDEF", "qwertyuiopasdfgh"},
      {"centred text too long is cut",
       [](LCD* l) { l->CenterString(1, "SEVENTEEN CHARS!!", 1, 0); }, "0123456789ABCDEF",
       "SEVENTEEN CHARS!"},
      {"five characters at column 14", [](LCD* l) { l->WriteString(14, 0, "VWXYZ", 0); },
       "0123456789ABCDVW", "qwertyuiopasdfgh"},
      {"part of a row", [](LCD* l) { l->Clear(3, 1, 4, 0); }, "0123456789ABCDEF",
       "qwe    iopasdfgh"},
      {"a whole row", [](LCD* l) { l->Clear(0, 0); }, "                ", "qwertyuiopasdfgh"},
      {"one character", [](LCD* l) { l->WriteChar(15, 1, '!', 0); }, "0123456789ABCDEF",
       "qwertyuiopasdfg!"},
  };
  for (Case const& c : cases) {
    // A fresh display for each case, filled with no blanks, makes every cleared cell visible.
    Display display(nullptr);
    LCD* lcd = display.Lcd();
    lcd->WriteString(0, 0, "0123456789ABCDEF", 0);
    lcd->WriteString(0, 1, "qwertyuiopasdfgh", 0);
    c.write(lcd);
    EXPECT_EQ(Row(*lcd, 0), c.row0) << c.what;
    EXPECT_EQ(Row(*lcd, 1), c.row1) << c.what;
  }
}

// The cursor is a 0x7F block in the text; what is written under it is kept
// aside and shows again when the block blinks off.
TEST(DisplayModel, CursorBlinksInTheText) {
  Display display(nullptr);
  LCD* lcd = display.Lcd();
  lcd->WriteString(0, 0, "ABCDEF", 0);
  lcd->CursorX(3);
  lcd->CursorY(0);
  lcd->CursorFlag(1, 1);
  EXPECT_EQ(lcd->GetChar(3, 0), LCD::kCursorBlock);
  // The X goes to the character kept aside, so the cell still reads as the block until it blinks
  // off.
  lcd->WriteChar(3, 0, 'X', 0);
  EXPECT_EQ(lcd->GetChar(3, 0), LCD::kCursorBlock);
  // Each phase lasts five pulses: four leave the block standing, the fifth shows the X, and five
  // more bring the block back.
  for (int i = 0; i < 4; i++) {
    lcd->PulseCursor();
    EXPECT_EQ(lcd->GetChar(3, 0), LCD::kCursorBlock) << "pulse " << i + 1;
  }
  lcd->PulseCursor();
  EXPECT_EQ(Row(*lcd, 0), "ABCXEF          ");
  for (int i = 0; i < 5; i++) lcd->PulseCursor();
  EXPECT_EQ(lcd->GetChar(3, 0), LCD::kCursorBlock);
  // A string written over the cell, and switching off, leave the text clean.
  lcd->WriteString(2, 0, "pqr", 0);
  EXPECT_EQ(lcd->GetChar(3, 0), LCD::kCursorBlock);
  // The string put its q at column 3, under the block; switching off must bring back that q and
  // not the older X.
  lcd->CursorFlag(0, 0);
  EXPECT_EQ(Row(*lcd, 0), "ABpqrF          ");
  EXPECT_EQ(lcd->CursorFlag(), 0);
  // Phase 0 starts with the character visible.
  lcd->CursorFlag(1, 0);
  EXPECT_EQ(lcd->GetChar(3, 0), 'q');
}

TEST(DisplayModel, LampsByButtonCode) {
  Display display(nullptr);
  LED* led = display.Led();
  led->ButtonLight(52, 1);
  led->ButtonLight(9999, 1);  // no such lamp
  EXPECT_TRUE(led->IsLit(52));
  EXPECT_FALSE(led->IsLit(9999));
  led->ButtonLight(52, 0);
  EXPECT_FALSE(led->IsLit(52));
}

// Outside the test because the source is passed as a lambda without captures, which can reach only
// static data.
int shows49_96 = 0;

TEST(DisplayModel, LocalLampsOnlyWhileTracks49To96Show) {
  Display display(nullptr);
  EXPECT_EQ(display.LedLocal(), display.Led());
  Display::Tracks49_96Source([] { return shows49_96; });
  shows49_96 = 1;
  EXPECT_NE(display.LedLocal(), display.Led());
  shows49_96 = 0;
  EXPECT_EQ(display.LedLocal(), display.Led());
  // The source belongs to the class and not to this display, so it would stay in force for later
  // tests.
  Display::Tracks49_96Source(nullptr);
}

TEST(DisplayModel, StartStateAndTimecode) {
  Display display(nullptr);
  EXPECT_EQ(display.BitmaskFlag(), 1);
  EXPECT_EQ(display.Kp4Address(), 0x90);
  for (int i = 0; i < Display::kTimecodeBytes; i++)
    EXPECT_EQ(display.ClapperTimeCode(i), Display::kNoTimecode);
  display.ClapperTimeCode(0, 0x05);
  // Index 5 is one past the end; bytes 0 and 4 are read afterwards to show that it changed
  // neither.
  display.ClapperTimeCode(5, 0x01);  // beyond the five bytes
  EXPECT_EQ(display.ClapperTimeCode(0), 0x05);
  EXPECT_EQ(display.ClapperTimeCode(4), Display::kNoTimecode);
  EXPECT_EQ(display.Lcd()->CursorFlag(), 0);
  EXPECT_STREQ(display.Lcd()->Line(1), "                ");
}

TEST(DisplayModel, DestroyedDisplayIsNoLongerTheDisplay) {
  { Display display(nullptr); }
  // The inner scope has ended, so the destructor has already run and must have cleared the
  // pointer.
  EXPECT_EQ(theDisplay, nullptr);
}

}  // namespace display_test
