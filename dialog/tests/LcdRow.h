// An LCD row as the screen shows it: the text filled out with blanks to the
// row's 16 characters, and the rows read through the blinking cursor block.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace dialogtest {

// Built fresh rather than resized in place: GCC 12 takes a resize of a
// copied short string for an overrun (-Wstringop-overflow) once inlined.
inline std::string Pad(std::string const& s) {
  std::string row(16, ' ');
  return row.replace(0, s.size() < 16 ? s.size() : 16, s, 0, 16);
}

// The row with the blinking cursor block read as the text under it, the
// expected text filled out to the row's 16 characters.
inline std::string Plain(std::string row, std::string expected) {
  expected.resize(16, ' ');
  for (size_t i = 0; i < row.size() && i < expected.size(); i++)
    if (row[i] == '\x7F') row[i] = expected[i];
  return row;
}

// Both rows as a screen must read, each filled out, the cursor block (it
// blinks) read as the character it stands on.
inline void ExpectRows(std::string const& row0, std::string const& row1, std::string const& got0,
                       std::string const& got1) {
  EXPECT_EQ(Plain(got0, row0), Pad(row0));
  EXPECT_EQ(Plain(got1, row1), Pad(row1));
}

}  // namespace dialogtest
