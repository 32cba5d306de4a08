#include <gtest/gtest.h>

#include "dialog/Buttons.h"

TEST(Buttons, NamesAndValues) {
  EXPECT_STREQ(Buttons::Name(1), "TRACK 1");
  EXPECT_STREQ(Buttons::Name(99), "ENTER");
  EXPECT_STREQ(Buttons::Name(59), "REWIND (FP)");
  EXPECT_STREQ(Buttons::Name(65), "?UNKNOWN?");
  EXPECT_STREQ(Buttons::Name(100000), "?UNKNOWN?");
  EXPECT_EQ(Buttons::ButtonValue("TRACK 48"), 48u);
  EXPECT_EQ(Buttons::ButtonValue("RECORD MACRO8"), 410u);
  EXPECT_EQ(Buttons::ButtonValue("NO SUCH KEY"), 0u);
}
