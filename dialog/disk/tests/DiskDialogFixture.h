// The disk screens over the audio disk fixture: what the log holds, a
// screen waited for, the way back to the main screen.
#pragma once

#include <string>
#include <utility>

#include "dialog/edit/tests/AudioDiskFixture.h"

namespace disktest {

class DiskDialogTest : public AudioDiskTest {
 protected:
  // Debug lines that contain the text.
  int Logged(std::string const& text) {
    int n = 0;
    for (std::string const& line : log->Strings())
      if (line.find(text) != std::string::npos) n++;
    return n;
  }
  // Until the first row reads row0; then both rows as given.
  void Then(std::string row0, std::string row1) {
    Until(row0);
    Screen(std::move(row0), std::move(row1));
  }
  // Dialog ticks until the main screen is back.
  void Home() {
    for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
    EXPECT_TRUE(OnMain());
  }
};

}  // namespace disktest
