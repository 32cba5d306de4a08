// Input routing set from the front panel reaches the board: tracks 1 and 2
// routed from input 5 on the INPUT ROUTING screen, tracks 1 to 3 recorded
// with the counter pattern as input; the take's wave files on the disk
// image, read with mtools and libsndfile, carry input 5's counter on the
// two routed tracks and input 3's own on track 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/t31/AudioIO.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class RoutingTakeTest : public MachineRootTest {
 protected:
  RoutingTakeTest() : MachineRootTest("e2e", MachineIni("counter", "null")) {}
};

TEST_F(RoutingTakeTest, ATakeRecordedThroughTheRoutingCarriesTheRoutedInputs) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(Menu(s, {"PROJECT MENU", "I/O ROUTING", "INPUT ROUTING"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, "ROUTE INPUT: 01 ", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, " SELECT TRACKS  ", seconds(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "05", 0, "ROUTE INPUT: 05")) << s.Seen();
    ASSERT_TRUE(s.panel.Key(1) && s.panel.Key(2)) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 1, "LOC:")) << s.Seen();

    ASSERT_TRUE(s.Arm(1, 3)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen() << s.program.Output();
    ASSERT_TRUE(s.WaitPosition(2, seconds(20))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }

  std::vector<std::string> const files = AudioFiles(Image());
  ASSERT_EQ(files.size(), 3u) << ListVolume(Image()).out;
  std::vector<int> channels;
  for (std::string const& file : files) {
    SCOPED_TRACE(file);
    std::string const copy = machine.Path("copied.wav");
    ToolResult const copied = Mtools({"mcopy", "-o", "-i", MtoolsImage(Image()), file, copy});
    ASSERT_EQ(copied.status, 0) << copied.out;
    std::vector<int32_t> const samples = ReadWav24(copy);
    ASSERT_GE(samples.size(), 2u * 48000);
    int const channel = static_cast<int>(static_cast<uint32_t>(samples[1]) >> 18);
    channels.push_back(channel);
    // The whole file is that input's counter, sample by sample.
    size_t const k = CounterRunLength(samples, 0, channel);
    EXPECT_EQ(k, samples.size()) << "breaks at " << k;
  }
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(channels, (std::vector<int>{2, 4, 4}));
}

}  // namespace
}  // namespace e2e
