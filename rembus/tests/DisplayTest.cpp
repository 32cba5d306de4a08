#include <gtest/gtest.h>

#include "rembus/Display.h"

TEST(DisplayModel, LcdCutsAtColumn16AndIgnoresOtherRows) {
  Display display(nullptr);
  EXPECT_EQ(theDisplay, &display);
  LCD* lcd = display.Lcd();
  lcd->WriteString(10, 0, "ABCDEFGHIJ", 1);
  EXPECT_STREQ(lcd->Line(0), "          ABCDEF");
  lcd->WriteString(0, 1, "X", 0);
  EXPECT_STREQ(lcd->Line(1), "X               ");
  EXPECT_EQ(lcd->Changes(), 1);
  lcd->WriteString(0, 2, "lost", 1);
  lcd->WriteString(-1, 0, "lost", 1);
  EXPECT_STREQ(lcd->Line(0), "          ABCDEF");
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
  EXPECT_FALSE(display.LedLocal()->IsLit(52));
}

TEST(DisplayModel, DestroyedDisplayIsNoLongerTheDisplay) {
  { Display display(nullptr); }
  EXPECT_EQ(theDisplay, nullptr);
}
