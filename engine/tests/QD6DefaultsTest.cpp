// The board-less engine: what it answers and what it keeps, so that the
// transport runs without hardware.
#include <gtest/gtest.h>

#include <string>

#include "Drivers/Audio.h"
#include "Drivers/SMPTE.h"
#include "Drivers/Synchronize.h"
#include "platform/kernel/Clock.h"
#include "Utilities/tests/RTXRuntimeFixture.h"
#include "engine/QD6.h"

namespace {

class RecordingListener : public QD6Listener {
 public:
  void EngineSample(SampleNumber s) override { sample = s; }
  void EngineDirection(int d) override { direction = d; }
  void EngineOfflineMask(QD6::PhysMask mask) override { offline = mask; }
  QD6::PhysMask offline;
  SampleNumber sample = SampleNumber::Invalid();
  int direction = 0;
};

class QD6Defaults : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    QD6::Listener(&listener);
  }
  void TearDown() override {
    QD6::Listener(nullptr);
    RuntimeTest::TearDown();
  }
  bool Logged(std::string const& text) {
    for (std::string const& s : log->Strings())
      if (s.size() >= text.size() && s.compare(s.size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  }
  using Mask = QD6::PhysMask;
  QD6 engine;
  RecordingListener listener;
};

TEST_F(QD6Defaults, CueGoAndPauseMoveStateAndTellTheListener) {
  SampleNumber const at(0x4000000 + 48000);
  EXPECT_EQ(engine.Cue(at), 0);
  EXPECT_EQ(engine.CurSample(), at);
  EXPECT_EQ(listener.sample, at);
  EXPECT_TRUE(Logged("Cue: 00400bb80"));

  EXPECT_FALSE(engine.IsRolling());
  EXPECT_EQ(engine.Go(1, 0xFFFFFFFF), 0);
  EXPECT_TRUE(engine.IsRolling());
  EXPECT_EQ(listener.direction, 1);
  EXPECT_TRUE(Logged("Go: FOR ffffffff"));
  engine.Go(0, 0x12);
  EXPECT_EQ(listener.direction, 0);
  EXPECT_TRUE(Logged("Go: REV 00000012"));

  // A future stop only notes where; the engine keeps rolling.
  SampleNumber const later(0x4000000 + 96000);
  engine.PunchIn(Mask(1, 0), later);
  EXPECT_EQ(engine.Pause(later, 0), 0);
  EXPECT_TRUE(engine.IsRolling());
  EXPECT_EQ(engine.PendingStopSample(), later);
  EXPECT_EQ(engine.AutoPunchInSample(), later);

  // Stopping now cancels the automatic punch.
  EXPECT_EQ(engine.Pause(SampleNumber::Immediate(), 0), 0);
  EXPECT_FALSE(engine.IsRolling());
  EXPECT_TRUE(engine.PendingStopSample().IsInvalid());
  EXPECT_TRUE(engine.AutoPunchInSample().IsImmediate());
  EXPECT_TRUE(engine.AutoPunchInArmMask().IsZero());

  engine.Seek();
  EXPECT_EQ(engine.State(), QD6::kSeeking);
  engine.Go(1, 0xFFFFFFFF);
  engine.Pause(later, 1);  // the stop-now flag wins over a future position
  EXPECT_EQ(engine.State(), QD6::kStopped);
}

TEST_F(QD6Defaults, SlipAndFakeCueMoveThePosition) {
  engine.Cue(SampleNumber(0x4000000));
  engine.SlipDelta(-10, 1, nullptr);
  EXPECT_EQ(static_cast<long long>(engine.CurSample()), 0x4000000 - 10);
  EXPECT_EQ(listener.sample, engine.CurSample());
  EXPECT_TRUE(Logged("SlipDelta: fffffff6 goDir:1"));
  log->Clear();
  engine.FakeCue(SampleNumber(5), 0);
  EXPECT_EQ(listener.sample, SampleNumber(5));
  EXPECT_TRUE(log->Strings().empty());  // fake cues are silent
}

TEST_F(QD6Defaults, ArmMonitorMuteAndRestore) {
  Mask const rec(0x3, 0), mon(0x7, 0x1);
  engine.Arm(rec, mon, SampleNumber::Immediate());
  EXPECT_EQ(engine.ArmMask(), rec);
  EXPECT_EQ(engine.MonitorMask(), mon);
  engine.MonitorMute(0);
  engine.MonitorMute(0);  // a second mute keeps the first masks
  EXPECT_TRUE(engine.ArmMask().IsZero());
  EXPECT_TRUE(engine.MonitorMask().IsZero());
  engine.MonitorRestore();
  EXPECT_EQ(engine.ArmMask(), rec);
  EXPECT_EQ(engine.MonitorMask(), mon);
}

TEST_F(QD6Defaults, ConstantAnswersAndLoggedSettings) {
  EXPECT_EQ(engine.GetDirection(), 1);
  EXPECT_EQ(engine.FixedCueMicroSecs(), 1000000);
  EXPECT_EQ(engine.SaveStateMicroSecs(), 2000000);
  EXPECT_EQ(engine.LeastRecSeconds(Mask(1, 0)), 0);
  unsigned long counter = 7;
  EXPECT_EQ(engine.ReadCounter(&counter), 0);
  EXPECT_EQ(counter, 0u);

  engine.Mount();
  EXPECT_EQ(engine.MountedFlag(), 1);
  engine.Unmount(1);
  EXPECT_TRUE(Logged("Unmount: [EJECT]"));
  engine.Unmount(0);
  EXPECT_TRUE(Logged(": Unmount"));
  EXPECT_EQ(engine.MountedFlag(), 0);

  engine.SetAudioFormat(2);
  EXPECT_TRUE(Logged("SetAudioFormat = 00000002 (B:S=3:1)"));
  engine.SetAudioFormat(1);
  EXPECT_TRUE(Logged("SetAudioFormat = 00000001 (B:S=2:1)"));
  EXPECT_EQ(engine.AudioFormat(), 1);
  engine.MuteAudio(1);
  EXPECT_EQ(engine.MuteAudio(), 1);
}

}  // namespace

namespace {

TEST_F(QD6Defaults, WithoutBoardsThereIsNoVolumeFolderOrFile) {
  FileID id;
  id = 0x12345;
  EXPECT_EQ(engine.GetNewFile(&id, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(id.ID(), 0ul);
  EXPECT_EQ(engine.GetFile(id), nullptr);
  EXPECT_EQ(engine.AudioDir(0), nullptr);
  EXPECT_EQ(engine.ProjectDir(0), nullptr);
  EXPECT_EQ(engine.GetBestVolume(0), -1);
  EXPECT_EQ(engine.Volume2Group(3), -1);
  EXPECT_EQ(engine.File2Volume(id), -1);
  EXPECT_EQ(engine.IsMountedAudioVolume(0), 0);
  EXPECT_EQ(engine.Logical(ClusterID(77)).ID(), 77ul);
  EXPECT_EQ(engine.GetBiphaseCounter(), SampleNumber::ZeroBias());
  EXPECT_TRUE(engine.CheckSlip(Mask(1, 1), 0, nullptr, nullptr).IsZero());
  EXPECT_EQ(engine.NewSynch(), 0);
  engine.EraseAll();
  EXPECT_TRUE(Logged(": EraseAll"));
  engine.SetBiphaseCounter(SampleNumber(0x4000010));
  EXPECT_TRUE(Logged("SetBiphaseCounter = 004000010"));
}

}  // namespace

namespace {

TEST(QD6Wrapping, OffsetsReEnterTheRangeAtItsOtherEnd) {
  SampleNumber const first(100), last(199);
  struct Case {
    long long at, offset, added, subtracted;
  } const cases[] = {
      {150, 0, 150, 150},  {199, 1, 100, 198},  {100, 1, 101, 199},
      {150, 49, 199, 101}, {150, 50, 100, 100}, {150, 60, 110, 190},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(QD6::AddOffset(SampleNumber(c.at), SampleNumber(c.offset), first, last).Sample(),
              c.added);
    EXPECT_EQ(QD6::SubtractOffset(SampleNumber(c.at), SampleNumber(c.offset), first, last).Sample(),
              c.subtracted);
  }
}

TEST(QD6Wrapping, CountersAre24BitsSignExtended) {
  EXPECT_EQ(QD6::SubtractCounters(0x000001, 0xFFFFFF), 2);
  EXPECT_EQ(QD6::SubtractCounters(0xFFFFFF, 0x000001), -2);
  EXPECT_EQ(QD6::AddCounters(0x7FFFFF, 1), -0x800000);
  EXPECT_EQ(QD6::AddCounters(0xFFFFFF, 2), 1);
}

}  // namespace

TEST_F(QD6Defaults, SyncOffsetMovesBetweenTheTimeLines) {
  SampleNumber const at = SampleNumber::ZeroBias() + 96000;
  engine.SetSyncOffset(SampleNumber(48000), 1);
  EXPECT_TRUE(Logged("SetSyncOffset = - 00000bb80"));
  EXPECT_EQ(engine.AddSyncOffset(at), SampleNumber::ZeroBias() + 48000);
  EXPECT_EQ(engine.SubtractSyncOffset(at), SampleNumber::ZeroBias() + 144000);
  engine.SetSyncOffset(SampleNumber(48000), 0);
  EXPECT_TRUE(Logged("SetSyncOffset = + 00000bb80"));
  EXPECT_EQ(engine.AddSyncOffset(at), SampleNumber::ZeroBias() + 144000);
  // Below the first valid sample it comes in again from the day's end.
  EXPECT_EQ(engine.SubtractSyncOffset(engine.FirstValidSample()),
            engine.LastValidSample() - 48000 + 1);
}

TEST_F(QD6Defaults, TimecodeRateNamesAndKeptSettings) {
  engine.SetSMPTERate(3);
  EXPECT_TRUE(Logged("SetSMPTERate = 29.97DF"));
  engine.SetSMPTERate(9);
  EXPECT_TRUE(Logged("SetSMPTERate = Unknown"));
  engine.PlaySpeed(44100);
  EXPECT_EQ(engine.PlaySpeed(), 44100ul);
  EXPECT_EQ(engine.MinScrubRate(), 24000);
  EXPECT_EQ(engine.MaxScrubRate(), 50000);
  EXPECT_EQ(engine.SoloMask(), QD6::AllTracks()) << "no solo: every track heard";
  EXPECT_EQ(engine.RegionList(0), nullptr);
  EXPECT_EQ(engine.RegionList(48), nullptr);
}

TEST_F(QD6Defaults, SampleRateSetsTheDayAndThePlaySpeed) {
  QD6::TimecodeRateSource([] { return 5; });
  engine.SetSampleRate(96000, 48000, nullptr);
  QD6::TimecodeRateSource(nullptr);
  EXPECT_TRUE(Logged("SetSampleRate = 96000 (48000)"));
  SampleNumber const day = SMPTE(23, 59, 59, 29, 99, 5).GetSample(96000);
  EXPECT_EQ(engine.FirstValidSample(), SampleNumber::ZeroBias());
  EXPECT_EQ(engine.LastValidSample(), day.Bias());
  EXPECT_GT(day.Sample(), 96000LL * 86399);
  EXPECT_EQ(engine.FirstWrapSample(), SampleNumber::ZeroBias() - 0x2000000);
  EXPECT_EQ(engine.LastWrapSample(), day.Bias() + 0x2000000);
  EXPECT_EQ(engine.PlaySpeed(), 96000ul);
}

namespace {

// An audio device with the limits a test gives; it notes the rate it is set to.
class LimitsAudio : public Audio {
 public:
  unsigned long GetMaximumVCOFreq() override { return vco; }
  unsigned long GetMaximum24TrackVCOFreq() override { return vco; }
  int InstalledAnalogBits() override { return analogIn != 0 ? 1 : 0; }
  int InstalledMaxSampleRateAnalogIn() override { return analogIn; }
  int InstalledMaxSampleRateAnalogOut() override { return analogIn; }
  int SetSampleRate(int rate, int factor, unsigned int* word) override {
    setRate = rate;
    setFactor = factor;
    setWord = word;
    return 0;
  }
  int NumTracks() const override { return 24; }
  int SetPlaybackTracks(int count, int live, Mask tracks) override {
    ++playbackCalls;
    playbackCount = count;
    playbackLive = live;
    playbackMask = tracks;
    return 0;
  }
  int playbackCalls = 0;
  int playbackCount = 0;
  int playbackLive = -1;
  Mask playbackMask;
  unsigned long vco = 0;
  int analogIn = 0;
  int setRate = 0;
  int setFactor = 0;
  unsigned int* setWord = nullptr;
};

}  // namespace

TEST_F(QD6Defaults, MaxVariSpeedRateCapsByRateAndAnalogIO) {
  struct Case {
    unsigned long songRate, vco;
    int analog;
    unsigned long expected;
  } const cases[] = {
      {48000, 55000, 0, 51000},        {48000, 51000, 0, 51000},
      {48000, 51001, 0, 51000},        {96000, 55000, 0, 55000},
      {96000, 110000, 96000, 102000},  {96000, 102001, 96000, 102000},
      {96000, 110000, 192000, 110000}, {48000, 110000, 96000, 102000},
  };
  LimitsAudio audio;
  Synchronize sync;  // carries the song rate the controller sets
  for (Case const& c : cases) {
    audio.vco = c.vco;
    audio.analogIn = c.analog;
    sync.SetSongSampleRate(c.songRate);
    EXPECT_EQ(engine.MaxVariSpeedRate(), c.expected)
        << c.songRate << " Hz, limit " << c.vco << ", analog " << c.analog;
  }
}

TEST_F(QD6Defaults, SampleRateSetsTheBoardAndItsInstalledTracks) {
  LimitsAudio audio;
  unsigned int word = 0;
  engine.SetSampleRate(96000, 48000, &word);
  EXPECT_EQ(audio.setRate, 48000);
  EXPECT_EQ(audio.setFactor, 2);
  EXPECT_EQ(audio.setWord, &word);
  EXPECT_EQ(engine.InstalledAudioTracksMask(), Mask(0xFFF, 0)) << "two channels a track";
  EXPECT_TRUE(Logged("***InstalledAudioTracksMask = 000000 000fff"));
  // At 48 kHz and below the SDQ factor takes no tracks.
  engine.SetSampleRate(48000, 24000, &word);
  EXPECT_EQ(audio.setFactor, 2);
  EXPECT_EQ(engine.InstalledAudioTracksMask(), Mask(0xFFFFFF, 0));
}

TEST_F(QD6Defaults, TheLockIndicatorComesBackOnceAfterItsSeconds) {
  engine.DisablePLLLockInd(1, 0);
  EXPECT_EQ(engine.PLLLockDisabled(), 1);
  engine.DisablePLLLockInd(0, 7);
  EXPECT_EQ(engine.PLLLockDisabled(), 1) << "with seconds only the deadline is set";
  ASSERT_NE(engine.LockIndicatorDeadline(), 0);
  platform::Clock::Get().Step(7000000);
  engine.Tick();
  EXPECT_EQ(engine.PLLLockDisabled(), 1) << "not before the deadline has passed";
  platform::Clock::Get().Step(1);
  engine.Tick();
  EXPECT_EQ(engine.PLLLockDisabled(), 0);
  EXPECT_EQ(engine.LockIndicatorDeadline(), 0);
  // Disabling at once drops a pending deadline.
  engine.DisablePLLLockInd(0, 7);
  engine.DisablePLLLockInd(1, 0);
  platform::Clock::Get().Step(8000000);
  engine.Tick();
  EXPECT_EQ(engine.PLLLockDisabled(), 1);
}

TEST_F(QD6Defaults, SyncSettingsLogFirstAndOutputTakesOnlyItsTwoRoutes) {
  engine.SetSyncOutput(1);
  engine.SetSyncOutput(2);
  EXPECT_TRUE(Logged("SetSyncOutput = 2"));
  EXPECT_EQ(engine.SyncOutput(), 1);
  engine.SetSMPTELockSpeed(1);
  EXPECT_TRUE(Logged("SetSMPTELockSpeed = FAST"));
  engine.SetSMPTELockSpeed(0);
  EXPECT_TRUE(Logged("SetSMPTELockSpeed = SLOW"));
  engine.SetFreewheelFrames(10);
  EXPECT_TRUE(Logged("SetFreewheelFrames = 10"));
  engine.SetVideoRate(2);
  EXPECT_TRUE(Logged("SetVideoRate = 2"));
  engine.SetSyncFrames(4);
  EXPECT_TRUE(Logged("SetSyncFrames = 4"));
}

QD6::PlaybackSettings Upper12() {
  QD6::PlaybackSettings s;
  s.tracksMode = 1;
  return s;
}

QD6::PlaybackSettings Live() {
  QD6::PlaybackSettings s;
  s.liveRecord192 = 1;
  s.playXfade = 10;
  s.punchXfade = 20;
  s.donePunchXfade = 30;
  return s;
}

TEST_F(QD6Defaults, At192kHzTwelveTracksPlayAndTheRestGoOffline) {
  LimitsAudio audio;
  engine.Arm(Mask(0xFFFFFF, 0), Mask(0x00F00F, 0), SampleNumber::Immediate());
  engine.MonitorMute(0);
  QD6::PlaybackSettingsSource(Upper12);
  engine.SetSampleRate(192000, 192000, nullptr);  // SDQ 1: all 24 installed
  EXPECT_EQ(engine.PlaybackTracks(), 12);
  EXPECT_EQ(engine.PlaybackMask(), Mask(0xFFF000, 0));
  EXPECT_EQ(audio.playbackCount, 12);
  EXPECT_EQ(audio.playbackLive, 0);
  EXPECT_EQ(audio.playbackMask, Mask(0xFFF000, 0));
  EXPECT_EQ(listener.offline, Mask(0xFFF, 0));
  EXPECT_TRUE(Logged("OfflineMask = 000000 000fff"));
  EXPECT_EQ(engine.SavedArmMask(), Mask(0xFFF000, 0));
  EXPECT_EQ(engine.SavedMonitorMask(), Mask(0x00F000, 0));
  // The same rate again changes nothing on the board.
  engine.SetSampleRate(192000, 192000, nullptr);
  EXPECT_EQ(audio.playbackCalls, 1);
  QD6::PlaybackSettingsSource(nullptr);
}

TEST_F(QD6Defaults, LiveRecordForcesShortCrossfadesAndLeavingRestoresThem) {
  LimitsAudio audio;
  QD6::PlaybackSettingsSource(Live);
  engine.SetSampleRate(192000, 192000, nullptr);
  EXPECT_EQ(engine.LiveRecordFlag(), 1);
  EXPECT_EQ(engine.PlaybackTracks(), 24);
  EXPECT_EQ(audio.playbackLive, 1);
  EXPECT_TRUE(Logged("***Entering live record mode: Force short crossfades..."));
  EXPECT_TRUE(Logged("SetXfadeTime: Play = 10 ms, RecStart = 5, RecStop = 5"));
  engine.SetSampleRate(48000, 48000, nullptr);
  QD6::PlaybackSettingsSource(nullptr);
  EXPECT_EQ(engine.LiveRecordFlag(), 0);
  EXPECT_TRUE(Logged("***Leaving live record mode: Restore crossfades..."));
  EXPECT_TRUE(Logged("SetXfadeTime: Play = 10 ms, RecStart = 20, RecStop = 30"));
}
