// The waveform overview of a take on the real program: kept while the take
// is recorded, saved to the disk's overview file at STOP (no region goes
// without its audio file) and read back whole at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace waveform_test {
namespace {

constexpr char kNoFile[] = "No AudioFile";

class WaveformTest : public MachineRootTest {
 protected:
  WaveformTest() : MachineRootTest("e2e-wave", MachineIni("tone:1000,-6", "null")) {}
  // The level bytes of the disk's overview files that hold a loud level
  // (a -6 dB tone is about level 230; 255 is the empty byte).
  long long LevelBytes() {
    std::string const bytes = OverviewBytes(Image(), machine.Path("wave.raw"));
    return std::count_if(bytes.begin(), bytes.end(), [](char c) {
      auto const level = static_cast<unsigned char>(c);
      return level >= 200 && level < 0xFF;
    });
  }
};

TEST_F(WaveformTest, ATakesOverviewIsSavedAtStopAndReadBackAtTheNextStart) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Take(1, 2, 4, seconds(15)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_FALSE(s.program.Saw(kNoFile)) << s.program.Output();
  }
  // At least four seconds of a steady tone on two tracks, and a level byte
  // for every whole 512-sample block of each take: the overview saved at
  // stop covers the take to its end.
  auto const takes = AudioFileLengths(Image(), machine.Path("take.wav"));
  ASSERT_EQ(takes.size(), 2u);
  long long blocks = 0;
  for (auto const& [file, frames] : takes) {
    ASSERT_GE(frames, 4 * 48000) << file;
    blocks += frames / 512;
  }
  EXPECT_GE(LevelBytes(), blocks - 2 * 2) << "whole blocks of the two takes: " << blocks;
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  ASSERT_TRUE(s.program.WaitFor("***Loaded project 1", seconds(5))) << s.program.Output();
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  EXPECT_FALSE(s.program.Saw(kNoFile)) << s.program.Output();
}

}  // namespace
}  // namespace waveform_test
}  // namespace e2e
