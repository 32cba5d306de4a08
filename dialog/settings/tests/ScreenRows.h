// Both LCD rows as a settings screen must read, the cursor block (it blinks)
// read as the character it stands on.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "dialog/tests/LcdRow.h"

namespace settingstest {

inline void ExpectRows(std::string const& row0, std::string const& row1, std::string got0,
                       std::string got1) {
  std::string const want0 = dialogtest::Pad(row0), want1 = dialogtest::Pad(row1);
  for (size_t i = 0; i < 16; i++) {
    if (got0[i] == '\x7F') got0[i] = want0[i];
    if (got1[i] == '\x7F') got1[i] = want1[i];
  }
  EXPECT_EQ(got0, want0);
  EXPECT_EQ(got1, want1);
}

}  // namespace settingstest
