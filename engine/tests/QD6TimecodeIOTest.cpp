// The timecode output's start and stop, and the audio I/O configuration and
// digital routing, on the clock chip of the simulated sync card and an audio
// board whose edit and cue grids and interfaces the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "tests/support/SimCardMachine.h"
#include "engine/QD6.h"

namespace {

constexpr long long kBias = 0x4000000;

// Edits sit on a grid of 32 samples, cues on one of 64.
class GridAudio : public Audio {
 public:
  SampleNumber EditBoundary(SampleNumber s, int mode) const override { return Snap(s, 32, mode); }
  SampleNumber CueBoundary(SampleNumber s, int mode) const override { return Snap(s, 64, mode); }
  int InstalledAESChannels() override { return aes; }
  int InstalledAnalogBits() override { return analogBits; }
  int InstalledMaxSampleRateAES() override { return 96000; }
  int InstalledMaxSampleRateAnalogIn() override { return 96000; }
  int InstalledMaxSampleRateAnalogOut() override { return 96000; }
  int MuteAnalogIO(int on) override {
    mutes.push_back(on);
    return 0;
  }
  static SampleNumber Snap(SampleNumber s, long long grid, int mode) {
    long long v = s.Sample();
    long long down = v >= 0 ? v / grid * grid : -((-v + grid - 1) / grid * grid);
    return SampleNumber(mode == 1 && down != v ? down + grid : down);
  }
  int aes = 16;
  int analogBits = 24;
  std::vector<int> mutes;
};

// The synchroniser, with the times it hands the clock chip kept.
class SeenSync : public Synchronize {
 public:
  int SetSMPTEOutTime(SMPTE time, int direction, unsigned short boundary) override {
    times.push_back(time);
    directions.push_back(direction);
    boundaries.push_back(boundary);
    return Synchronize::SetSMPTEOutTime(time, direction, boundary);
  }
  std::vector<SMPTE> times;
  std::vector<int> directions;
  std::vector<unsigned short> boundaries;
};

class Engine : public QD6 {
 public:
  void SetSMPTEOut(SampleNumber at) override { starts.push_back(at.Sample()); }
  int GetDirection() override { return direction; }
  void At(long long unbiased) { FakeCue(SampleNumber(unbiased + kBias), 0); }
  std::vector<long long> starts;
  int direction = 1;
};

class QD6TimecodeIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("tcout", 32));
    pb9 = machine.StartKelchip();
    ASSERT_NE(pb9, nullptr);
    savedAudio = theAudio;
    savedSync = theSynchronizer;
    theAudio = &audio;
    sync = new SeenSync;
    theSynchronizer = sync;
    sync->SetSongSampleRate(48000);
    QD6::ioHooks = QD6IOHooks();
  }
  void TearDown() override {
    QD6::ioHooks = QD6IOHooks();
    theSynchronizer = savedSync;
    delete sync;
    theAudio = savedAudio;
    machine.Restore();
  }
  testsupport::SimCardMachine machine;
  Kelchip* pb9 = nullptr;
  GridAudio audio;
  SeenSync* sync = nullptr;
  Audio* savedAudio = nullptr;
  Synchronize* savedSync = nullptr;
  Engine engine;
};

}  // namespace

TEST_F(QD6TimecodeIOTest, TimecodeOutputStartsFramesAheadOnTheBoardsGrids) {
  // 30 frames a second at 48 kHz: 1600 samples a frame.
  struct Case {
    int direction, synchronizer;
    long long offset;
    int frames, hundredths;
    long long start, running;
  } const cases[] = {
      // Forward: three frames past the edit boundary after 480100, less 80.
      {1, 8, 0, 303, 0, 484704 + kBias, 486272 + kBias},
      // Reverse: three frames back, hundredths 99, 400 samples of lead-in.
      {-1, 8, 0, 297, 99, 477184 + kBias, 475584 + kBias},
      // Video with a whole-frame offset: two frames ahead, one sample after
      // the edit boundary a sixtieth of a second before the frame.
      {1, 3, 1600, 302, 0, 482401 + kBias, 483264 + kBias},
      // Video with an offset of half a frame takes the ordinary path.
      {1, 3, 800, 303, 0, 484704 + kBias, 486272 + kBias},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.direction * 10 + c.synchronizer);
    engine.direction = c.direction;
    engine.SetSynchronizer(c.synchronizer);
    engine.SetSyncOffset(SampleNumber(c.offset), 0);
    engine.At(480100);
    engine.starts.clear();
    sync->times.clear();
    sync->directions.clear();
    sync->boundaries.clear();
    engine.StartSMPTEOut();
    ASSERT_EQ(engine.starts.size(), 1u);
    EXPECT_EQ(engine.starts[0], c.start);
    EXPECT_EQ(engine.StartSmpteOutSample().Sample(), c.running);
    ASSERT_EQ(sync->times.size(), 1u);
    SMPTE const& t = sync->times[0];
    EXPECT_EQ(t.GetSeconds() * 30 + t.GetFrames(), c.frames);
    EXPECT_EQ(t.GetSubFrames(), c.hundredths);
    EXPECT_EQ(sync->directions[0], c.direction == 1 ? 1 : 0);
    EXPECT_EQ(sync->boundaries[0], 1);
    EXPECT_EQ(pb9->GetSMPTEOutStep(), 1);  // the chip runs the generator
  }

  // Stopping keeps a still time by default: the stop position, not stepping.
  engine.direction = 1;
  engine.starts.clear();
  engine.StopSMPTEOut(SampleNumber(48000 * 5 + kBias));
  ASSERT_EQ(sync->times.size(), 2u);
  EXPECT_EQ(sync->times[1].GetSeconds(), 5);
  EXPECT_EQ(sync->times[1].GetFrames(), 0);
  EXPECT_EQ(sync->boundaries[1], 0);
  EXPECT_EQ(pb9->GetSMPTEOutStep(), 0);
  EXPECT_EQ(engine.starts, std::vector<long long>{-1});
  // Without the still display the generator is stopped.
  QD6::ioHooks.staticSmpteOut = [] { return 0; };
  engine.StopSMPTEOut(SampleNumber::Invalid());
  EXPECT_EQ(engine.starts, (std::vector<long long>{-1, -2}));
  EXPECT_EQ(sync->times.size(), 2u);
}

TEST_F(QD6TimecodeIOTest, AnalogIOIsResetWhenUsableAndMutedWhenNot) {
  QD6::AnalogIOMuted(1);
  ASSERT_EQ(engine.ConfigureIO(), 0);
  EXPECT_EQ(engine.AnalogIOUsable(), 1);
  EXPECT_EQ(audio.mutes, (std::vector<int>{0, 1, 0}));  // the reset pulse
  EXPECT_TRUE(Log()->Has("***Reset Analog I/O"));
  EXPECT_EQ(QD6::AnalogIOMuted(), 0);
  audio.mutes.clear();
  engine.ConfigureIO();
  EXPECT_EQ(audio.mutes, std::vector<int>{0});

  // Before the start-up has finished the analog I/O stays muted.
  QD6::ioHooks.startupComplete = [] { return 0; };
  audio.mutes.clear();
  engine.ConfigureIO();
  EXPECT_EQ(audio.mutes, std::vector<int>{1});
  EXPECT_EQ(QD6::AnalogIOMuted(), 1);
  QD6::ioHooks.startupComplete = nullptr;

  // 96 kHz with two channels a track: no analog; AES is judged at 48 kHz.
  sync->SetSongSampleRate(96000);
  QD6::ioHooks.sdqFactor = [] { return 2; };
  audio.mutes.clear();
  engine.ConfigureIO();
  EXPECT_EQ(engine.AnalogIOUsable(), 0);
  EXPECT_EQ(audio.mutes, std::vector<int>{1});
  EXPECT_TRUE(Log()->Has("***ConfigureIO Analog: installed = 1, rateOK = 1, modeOK = 0"));
  EXPECT_TRUE(Log()->Has("***ConfigureIO AES:    installed = 1, rateOK = 1"));

  // Nothing usable at all: the front panel says so.
  static std::string shown;
  shown.clear();
  QD6::ioHooks.message = [](char const* top, char const* bottom) {
    shown = std::string(top) + "/" + bottom;
  };
  audio.aes = 0;
  engine.ConfigureIO();
  EXPECT_EQ(shown, "NO ANALOG OR DIG/I/O AT THIS CFG");
}

TEST_F(QD6TimecodeIOTest, DigitalRoutingSetsThePhysicalChannelsOfTheInputTracks) {
  static ChannelMaskTemplate<LogicalChannelMaskType> pref;
  pref = {};
  pref.SetTrack(0);
  pref.SetTrack(2);
  QD6::ioHooks.digitalInTracksPref = [] { return pref; };
  QD6::ioHooks.sdqFactor = [] { return 4; };
  sync->SelectSyncMaster(1);
  ASSERT_EQ(engine.SetDigitalRouting(0x04), 0);
  ChannelMaskTemplate<PhysicalChannelMaskType> want;
  for (int c : {0, 1, 2, 3, 8, 9, 10, 11}) want.SetTrack(c);
  EXPECT_EQ(pb9->GetDigitalTracks(), want);
  EXPECT_EQ(engine.DigitalRouting(), 4);

  // The AES bit alone makes no input track active.
  engine.SetDigitalRouting(0x02);
  EXPECT_TRUE(pb9->GetDigitalTracks().IsZero());
  EXPECT_TRUE(Log()->Has("SetDigitalRouting = 02 (Tracks = 000000 000000)"));
}
