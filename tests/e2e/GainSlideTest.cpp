// GAIN and SLIDE from the front panel over a take, played back into WAV
// files: a -6.00 dB gain change halves the tone inside the marked range
// only, and a slide of 15 frames plays the range's own samples half a
// second later, to the sample. (The last digit of a field blinks.)
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "Includes/SampleNumber.h"
#include "sim/t31/AudioIO.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace gain_slide_test {
namespace {

class GainSlideTest : public MachineRootTest {
 protected:
  GainSlideTest() : MachineRootTest("e2e") {}
  static Clock::duration Seconds(int n) { return std::chrono::seconds(n); }
  // Track 1 played from zero for `seconds`, from its first sound on.
  std::vector<int32_t> PlayBack(int seconds) {
    PlayFromZero(seconds);
    return PlayedTrack(machine.root, 1);
  }
  // The range the controller logged for the edit, from the take's start.
  static std::pair<long long, long long> Logged(std::string const& log, char const* edit) {
    std::smatch m;
    std::regex const from(std::string(edit) +
                          R"(: FROM\[TR=[0-9a-f]+ [0-9a-f]+ ST=([0-9a-f]+) EN=([0-9a-f]+))");
    if (!std::regex_search(log, m, from)) return {-1, -1};
    return {std::stoll(m[1].str(), nullptr, 16) - kBias,
            std::stoll(m[2].str(), nullptr, 16) - kBias};
  }
  static double Rms(std::vector<int32_t> const& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
  }
};

}  // namespace

TEST_F(GainSlideTest, MinusSixDecibelsHalvesTheToneInTheRangeOnly) {
  RecordFromZero("tone:1000,-6", 1, 1, 6);
  if (HasFatalFailure()) return;
  std::pair<long long, long long> range;
  {
    Machine("silence", "null");
    Session s(machine.root);
    ASSERT_NO_FATAL_FAILURE(UpWithRange(s, 2, 4));
    ASSERT_TRUE(s.panel.Kp4(kGain.byte, kGain.bit));
    ASSERT_TRUE(s.panel.WaitLine(0, "GAIN/FADE:TRACKS", Seconds(5))) << s.Seen();
    // Track 1 (F1) and ENTER by one way, so they come in order.
    ASSERT_TRUE(s.program.Type("\x1bOP"));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "START:+000.0", Seconds(5))) << s.Seen();
    ASSERT_TRUE(s.panel.Kp4(kMinus.byte, kMinus.bit));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "START:-000.0", Seconds(5))) << s.Seen();
    ASSERT_TRUE(s.program.Type("600"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "START:-006.0", Seconds(5))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "END:  -006.0", Seconds(5))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(MainScreen(s)) << s.Seen() << s.program.Output();
    range = Logged(s.program.Output(), "GAIN");
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
    EXPECT_EQ(s.program.Output().find("No AudioFile"), std::string::npos) << s.program.Output();
  }
  ASSERT_GE(range.first, 0) << "no gain change was logged";
  // The rendered clusters' overview is saved through the file each region
  // names (no "No AudioFile" above; the engine's own test checks the
  // blocks): how many of the range's blocks already show the lower level
  // depends on whether the render had reached the disk when they were read,
  // so the disk's overview file is only required to be readable here.
  {
    std::string const bytes =
        OverviewBytes(machine.Path("disks/audio0.img"), machine.Path("w.raw"));
    EXPECT_FALSE(bytes.empty()) << "no overview file on the disk";
  }
  std::vector<int32_t> const v = PlayBack(6);
  ASSERT_GE(v.size(), static_cast<size_t>(5 * kRate));
  // Away from the crossfades at the ends of the range.
  size_t const fade = kRate / 50;
  size_t const in = static_cast<size_t>(range.first), out = static_cast<size_t>(range.second);
  ASSERT_GT(in, 2 * fade);
  double const before = Rms(v, fade, in - fade);
  double const inside = Rms(v, in + fade, out - fade);
  double const after = Rms(v, out + fade, 5 * kRate);
  ASSERT_GT(before, 0.0);
  EXPECT_NEAR(20 * std::log10(inside / before), -6.0, 0.1);
  EXPECT_NEAR(20 * std::log10(after / before), 0.0, 0.1);
}

TEST_F(GainSlideTest, ASlideOfHalfASecondPlaysTheRangeLaterToTheSample) {
  RecordFromZero("counter", 1, 1, 6);
  if (HasFatalFailure()) return;
  std::pair<long long, long long> range;
  {
    Machine("counter", "null");
    Session s(machine.root);
    ASSERT_NO_FATAL_FAILURE(UpWithRange(s, 1, 3));
    ASSERT_TRUE(MainRowKey(s, '6'));  // the main row's SLIDE
    ASSERT_TRUE(s.panel.WaitLine(0, "SLIDE:    TRACKS", Seconds(5))) << s.Seen();
    // Track 1 (F1) and ENTER by one way, so they come in order.
    ASSERT_TRUE(s.program.Type("\x1bOP"));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLine(0, "SLIDE:      TIME", Seconds(5))) << s.Seen();
    // In the display units (frames at 30) by default: 15 frames.
    ASSERT_TRUE(s.program.Type("15"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "+  00:00:1", Seconds(5))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(MainScreen(s)) << s.Seen() << s.program.Output();
    range = Logged(s.program.Output(), "SLIDE");
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  ASSERT_GE(range.first, 0) << "no slide was logged";
  std::vector<int32_t> const v = PlayBack(6);
  ASSERT_GE(v.size(), static_cast<size_t>(5 * kRate));
  uint64_t const k0 = static_cast<uint32_t>(v[0]) & 0x3FFFF;
  auto counter = [&](size_t i, long long from) {
    return v[i] == sim::t31::CounterSource::Sample(0, k0 + static_cast<uint64_t>(from));
  };
  size_t const fade = kRate / 50;
  long long const shift = kRate / 2;
  size_t const in = static_cast<size_t>(range.first), out = static_cast<size_t>(range.second);
  for (size_t i = 0; i + fade < in; ++i)
    ASSERT_TRUE(counter(i, static_cast<long long>(i))) << "before the range, at " << i;
  for (size_t i = in + shift + fade; i + fade < out + shift; ++i)
    ASSERT_TRUE(counter(i, static_cast<long long>(i) - shift)) << "the slid range, at " << i;
}
}  // namespace gain_slide_test
}  // namespace e2e
