// Record and play back as a user does it from the front panel: tracks 1 to
// 8 armed with the counter pattern as input, RECORD with PLAY for ten
// seconds, quit, start again, locate to zero, play into the WAV output:
// every played sample is the recorded one, and the audio files on the disk
// are standard wave files holding the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "sim/t31/AudioIO.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace record_play_test {
namespace {

constexpr int kTracks = 8;
constexpr int kSeconds = 10;

class RecordPlayTest : public MachineRootTest {
 protected:
  RecordPlayTest() : MachineRootTest("e2e", MachineIni("counter", "wav:out.wav")) {}
};

// Recorded, saved on the way out, loaded by the next start and played
// there: the take comes back from the project's regions alone.
TEST_F(RecordPlayTest, TenSecondsOnEightTracksSurviveARestartAndPlayBackSampleForSample) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Take(1, kTracks, kSeconds, seconds(kSeconds + 10)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    // A plain take is no error, however it ends inside its last cluster.
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>()) << "after the take";
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.program.WaitFor("***Loaded project 1", seconds(30))) << s.program.Output();
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Play()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(kSeconds + 1, seconds(kSeconds + 10))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    // While the program still runs, the output files are whole wave files
    // whose headers count every sample they hold.
    for (int t : {0, kTracks - 1}) {
      std::string const file = OutputChannel(machine.root, t);
      ASSERT_FALSE(file.empty());
      ToolResult const samples = RunTool({"soxi", "-s", file});
      ASSERT_EQ(samples.status, 0) << samples.out;
      long long const frames = std::atoll(samples.out.c_str());
      EXPECT_GE(frames, static_cast<long long>(kSeconds) * kRate) << samples.out;
      long long const header =
          static_cast<long long>(std::filesystem::file_size(file)) - frames * 3;
      EXPECT_GE(header, 44) << file;
      EXPECT_LE(header, 128) << file;
    }
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>()) << "after the restart";

  for (int t = 0; t < kTracks; ++t) {
    SCOPED_TRACE("track " + std::to_string(t + 1));
    std::vector<int32_t> const played = ReadWav24(OutputChannel(machine.root, t));
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    ASSERT_LT(first, played.size()) << "silence only";
    size_t const run = CounterRunLength(played, first, t);
    // Ten seconds were recorded (the stop came after the counter showed
    // them), and every one of them plays as it was recorded.
    EXPECT_GE(run, static_cast<size_t>(kSeconds * kRate)) << "breaks at " << first + run;
  }

  // The audio files on the disk image, read by mtools, soxi and libsndfile:
  // one standard wave file a track, each the track's counter from its start.
  std::vector<std::string> const files = AudioFiles(Image());
  ASSERT_EQ(files.size(), static_cast<size_t>(kTracks)) << ListVolume(Image()).out;
  std::vector<int> channels;
  for (std::string const& file : files) {
    SCOPED_TRACE(file);
    std::string const copy = machine.Path("copied.wav");
    ToolResult const copied = Mtools({"mcopy", "-o", "-i", MtoolsImage(Image()), file, copy});
    ASSERT_EQ(copied.status, 0) << copied.out;
    ToolResult const info = RunTool({"soxi", copy});
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Sample Rate    : 48000"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Precision      : 24-bit"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Channels       : 1"), std::string::npos) << info.out;
    SF_INFO sf{};
    std::vector<int32_t> const samples = ReadWav24(copy, &sf);
    ASSERT_GE(samples.size(), static_cast<size_t>(kSeconds * kRate));
    EXPECT_EQ(sf.samplerate, kRate);
    int const channel = static_cast<int>(static_cast<uint32_t>(samples[1]) >> 18);
    channels.push_back(channel);
    EXPECT_EQ(samples[0], sim::t31::CounterSource::Sample(channel, 0)) << "not from the start";
    EXPECT_EQ(CounterRunLength(samples, 0, channel), samples.size());
  }
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A disk that fills while 24 tracks record (a disk serves 48 channels and
// keeps 5760 KB a channel in reserve): the recorder stops the take by
// itself with no error.
TEST_F(RecordPlayTest, AFullDiskStopsTheTakeWithoutAnError) {
  WriteIni(MachineIni("counter", "null", "170M"));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(1, 24)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen() << s.program.Output();
    ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(60)))
        << s.Seen() << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_EQ(AudioFiles(Image()).size(), 24u) << ListVolume(Image()).out;
}

}  // namespace
}  // namespace record_play_test
}  // namespace e2e
