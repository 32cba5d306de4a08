// Run-time options typed on the remote's keyboard reach the switches of
// every subsystem, bound by the front panel.
#include <gtest/gtest.h>

#include <string>

#include "DialogFixture.h"
#include "Drivers/t31lib/T31.h"
#include "MorvuSwitches.h"
#include "dialog/frame/DialogSwitches.h"
#include "file/scsi/SCSI.h"
#include "model/Region.h"

namespace run_time_options_test {
using namespace dialogtest;

namespace {

class OptionsTest : public DialogTest {
 protected:
  // SHIFT held, "#" for the slash, the letters and digits, ENTER.
  void Type(std::string const& option) {
    Press(Buttons::SHIFT);
    Key(145);
    for (char c : option.substr(1)) {
      if (c >= '0' && c <= '9')
        Key(109u + static_cast<unsigned>(c - '0'));
      else
        Key(119u + static_cast<unsigned>(c - 'A'));
    }
    Key(Buttons::ENTER);
    Release(Buttons::SHIFT);
  }
};

TEST_F(OptionsTest, TypedOptionsSetTheSwitchesOfOtherSubsystems) {
  int32_t const debug3 = MORVU_debugFlag[3], debug0 = MORVU_debugFlag[0];
  int32_t const play = MORVU_playTicks, region = MORVU_regionFlag, clap = MORVU_clapperFlag;
  int32_t const tags = MORVU_tagsFlag, odb = T31_overlapDebugFlag;
  Open("F");
  Type("/DEBUG3");
  EXPECT_EQ(MORVU_debugFlag[3], debug3 == 0 ? 1 : 0);
  EXPECT_EQ(log->Count("MORVU_debugFlag[ 3 ] = "), 1);
  Type("/DEBUG12");  // outside 0 to 9: nothing
  Type("/DEBUG");
  EXPECT_EQ(MORVU_debugFlag[0], debug0 == 0 ? 1 : 0);
  EXPECT_EQ(log->Count("MORVU_debugFlag[ "), 2);
  Type("/PLAY");  // every other /P word is /P with a value
  EXPECT_EQ(MORVU_playTicks, 0);
  Type("/P3");
  EXPECT_EQ(MORVU_playTicks, 3);
  Type("/REGION1F");
  EXPECT_EQ(MORVU_regionFlag, 0x1F);
  EXPECT_EQ(log->Count("MORVU_regionFlag = 1fH"), 1);
  Type("/NOTAGS");
  EXPECT_EQ(MORVU_tagsFlag, tags == 0 ? 1 : 0);
  Type("/ODB");
  EXPECT_EQ(T31_overlapDebugFlag, odb == 0 ? 1 : 0);
  Type("/CLAP");
  EXPECT_EQ(MORVU_clapperFlag, clap == 0 ? 1 : 0);
  EXPECT_EQ(log->Count("MORVU_clapperFlag = "), 1);

  MORVU_debugFlag[3] = debug3;
  MORVU_debugFlag[0] = debug0;
  MORVU_playTicks = play;
  MORVU_regionFlag = region;
  MORVU_clapperFlag = clap;
  MORVU_tagsFlag = tags;
  T31_overlapDebugFlag = odb;
}

}  // namespace

}  // namespace run_time_options_test
