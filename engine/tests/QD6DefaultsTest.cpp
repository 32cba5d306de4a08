// The board-less engine: what it answers and what it keeps, so that the
// transport runs without hardware.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "platform/kernel/Clock.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/QD6.h"

namespace {

// Each report overwrites the one before, so tests see the latest value and not the number of
// calls. Direction starts at 0, the same value a reverse Go reports, so a test has to see 1 first
// for a later 0 to prove anything.
class RecordingListener : public QD6Listener {
 public:
  void EngineSample(SampleNumber s) override { sample = s; }
  void EngineDirection(int d) override { direction = d; }
  void EngineOfflineMask(QD6::PhysMask mask) override { offline = mask; }
  QD6::PhysMask offline;
  SampleNumber sample = SampleNumber::Invalid();
  int direction = 0;
};

// The listener and the arming source are set through static calls and outlive any one engine, so
// they are taken off again after each test, before the members they point to are gone.
class QD6Defaults : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    QD6::Listener(&listener);
  }
  // Timecode rate source, playback settings source and region hooks are static too but are not
  // reset here: a test that sets one puts it back itself.
  void TearDown() override {
    QD6::Listener(nullptr);
    QD6::Arming(QD6::ArmingSource());
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }
  // Compares only the end of each entry, so whatever stands in front of the message does not
  // matter. The size check keeps the start position from going below zero. The log is searched
  // from its last clearing on, so an equal line from an earlier step also counts.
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
  // 48000 is BB80 in hex; positions are logged with nine hex digits.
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
  // The punch is put where the stop will be, to show that a future stop leaves it alone and an
  // immediate one cancels it.
  engine.PunchIn(Mask(1, 0), later);
  EXPECT_EQ(engine.Pause(later, 0), 0);
  EXPECT_TRUE(engine.IsRolling());
  EXPECT_EQ(engine.PendingStopSample(), later);
  EXPECT_EQ(engine.AutoPunchInSample(), later);

  // Stopping now cancels the automatic punch.
  EXPECT_EQ(engine.Pause(SampleNumber::Immediate(), 0), 0);
  EXPECT_FALSE(engine.IsRolling());
  // The two "nothing pending" values differ: a stop position becomes Invalid, a punch position
  // becomes Immediate.
  EXPECT_TRUE(engine.PendingStopSample().IsInvalid());
  EXPECT_TRUE(engine.AutoPunchInSample().IsImmediate());
  EXPECT_TRUE(engine.AutoPunchInArmMask().IsZero());

  engine.Seek();
  EXPECT_EQ(engine.State(), QD6::kSeeking);
  // Rolling again first, so that the stop below is a real change of state.
  engine.Go(1, 0xFFFFFFFF);
  engine.Pause(later, 1);  // the stop-now flag wins over a future position
  EXPECT_EQ(engine.State(), QD6::kStopped);
}

TEST_F(QD6Defaults, SlipAndFakeCueMoveThePosition) {
  engine.Cue(SampleNumber(0x4000000));
  // The move is relative and signed; the log shows -10 as its 32-bit two's complement, fffffff6.
  engine.SlipDelta(-10, 1, nullptr);
  EXPECT_EQ(static_cast<long long>(engine.CurSample()), 0x4000000 - 10);
  EXPECT_EQ(listener.sample, engine.CurSample());
  EXPECT_TRUE(Logged("SlipDelta: fffffff6 goDir:1"));
  // The cue and the slip above have logged; only an emptied log can show that the fake cue adds
  // nothing.
  log->Clear();
  engine.FakeCue(SampleNumber(5), 0);
  EXPECT_EQ(listener.sample, SampleNumber(5));
  EXPECT_TRUE(log->Strings().empty());  // fake cues are silent
}

namespace {

// An engine that counts the arms reaching the virtual Arm.
class ArmCounter : public QD6 {
 public:
  // Notes the call, then lets the base class keep the state. Arms the engine makes itself arrive
  // here as well, so after a direct Arm the test's own call is calls[0] and the re-issued ones
  // follow.
  int Arm(PhysMask record, PhysMask monitor, SampleNumber at) override {
    calls.push_back({record, monitor, at});
    return QD6::Arm(record, monitor, at);
  }
  struct Call {
    PhysMask record, monitor;
    SampleNumber at;
  };
  std::vector<Call> calls;
};

// The arming lambdas read these when the engine asks, so a test changes the answer by assigning.
// They last from one test to the next.
QD6::PhysMask M_controllerArm;
int M_autoInput = 0;
int M_analogMutable = 1;

// Tests never hand this object to the engine: constructing an Audio is enough for the engine's
// calls to reach it.
class AnalogAudio : public Audio {
 public:
  int MuteAnalogIO(int on) override {
    muted.push_back(on);
    return 0;
  }
  std::vector<int> muted;
};

}  // namespace

TEST_F(QD6Defaults, ArmMonitorMuteAndRestore) {
  // The settling sleeps of mute and restore pass on the virtual clock.
  platform::Clock::Get().SetAutoAdvance(true);
  QD6::ArmingSource source;
  source.analogMutable = [] { return M_analogMutable; };
  QD6::Arming(source);
  AnalogAudio audio;
  ArmCounter e;
  e.InstalledTracksMask(Mask(0xFFFFFF, 0));
  // The second word of each mask names tracks that are not installed. Arming drops them, giving
  // (0x3, 0), while the monitor mask is kept whole.
  Mask const rec(0x3, 0x10), mon(0x7, 0x1);
  e.Arm(rec, mon, SampleNumber::Immediate());
  EXPECT_EQ(e.ArmMask(), Mask(0x3, 0));  // only installed tracks record
  EXPECT_EQ(e.MonitorMask(), mon);
  long long const before = platform::Clock::Get().Now();
  // Forgets the arm above, so the single call counted below is the one the mute makes with empty
  // masks.
  e.calls.clear();
  e.MonitorMute(1);
  EXPECT_TRUE(e.ArmMask().IsZero());
  EXPECT_TRUE(e.MonitorMask().IsZero());
  ASSERT_EQ(e.calls.size(), 1u);
  // The mute waits for the analog side to settle. With auto advance the wait takes virtual time
  // only, and at least 29 ticks of it must have passed.
  EXPECT_GE(platform::Clock::Get().Now() - before, 29 * RTXTask::kTickMicros);
  EXPECT_EQ(audio.muted, std::vector<int>{1});
  EXPECT_EQ(QD6::AnalogIOMuted(), 1);
  e.MonitorRestore();
  // The restore brings back the masks saved by the mute, the arm mask already cut to the installed
  // tracks.
  EXPECT_EQ(e.ArmMask(), Mask(0x3, 0));
  EXPECT_EQ(e.MonitorMask(), mon);
  EXPECT_EQ(audio.muted, (std::vector<int>{1, 0}));
  EXPECT_EQ(QD6::AnalogIOMuted(), 0);

  // Nothing armed or monitored: the saved masks are cleared and no arm is
  // made; without the analog argument the analog I/O is left alone.
  e.Arm(Mask(), Mask(), SampleNumber::Immediate());
  e.calls.clear();
  e.MonitorMute(0);
  e.MonitorRestore();
  EXPECT_TRUE(e.calls.empty());
  EXPECT_TRUE(e.SavedArmMask().IsZero());
  // Still the two entries of the first half: neither call touched the analog I/O.
  EXPECT_EQ(audio.muted, (std::vector<int>{1, 0}));
}

TEST_F(QD6Defaults, FutureArmsArePendingPunchesThatAnImmediateArmReissues) {
  QD6::ArmingSource source;
  source.controllerArmMask = [] { return M_controllerArm; };
  source.autoInput = [] { return M_autoInput; };
  QD6::Arming(source);
  ArmCounter e;
  e.InstalledTracksMask(Mask(0xFFFFFF, 0));
  SampleNumber const in = SampleNumber::ZeroBias() + 48000, out = SampleNumber::ZeroBias() + 96000;
  // The pending mask is cut to the installed tracks at once, (0xF, 0x1) to (0xF, 0), though arming
  // itself waits for the position.
  e.PunchIn(Mask(0xF, 0x1), in);
  EXPECT_EQ(e.AutoPunchInSample(), in);
  EXPECT_EQ(e.AutoPunchInArmMask(), Mask(0xF, 0));
  EXPECT_TRUE(e.ArmMask().IsZero());  // not before the position
  // A punch-out keeps its tracks as a monitor mask and leaves the pending punch-in as it was.
  e.PunchOut(Mask(0x3, 0), out);
  EXPECT_EQ(e.AutoPunchOutSample(), out);
  EXPECT_EQ(e.AutoPunchOutMonitorMask(), Mask(0x3, 0));
  EXPECT_EQ(e.AutoPunchInSample(), in);

  M_controllerArm = Mask(0x5, 0);
  e.calls.clear();
  // Three calls result: this one, then the punch-in, then the punch-out. The punch-in goes out
  // with the controller's present mask 0x5, not the 0xF it was set with, and the punch-out takes
  // the new monitor mask 0x30 in place of its own 0x3.
  e.Arm(Mask(), Mask(0x30, 0), SampleNumber::Immediate());
  ASSERT_EQ(e.calls.size(), 3u);
  EXPECT_EQ(e.calls[1].record, M_controllerArm);  // the punch-in first
  EXPECT_EQ(e.calls[1].at, in);
  EXPECT_TRUE(e.calls[2].record.IsZero());
  EXPECT_EQ(e.calls[2].monitor, Mask(0x30, 0));
  EXPECT_EQ(e.calls[2].at, out);

  // Only a punch-out pending, with auto input: it is re-issued unmonitored.
  e.CancelAutoPunch();
  EXPECT_TRUE(e.AutoPunchInSample().IsImmediate());
  e.PunchOut(Mask(0x3, 0), out);
  M_autoInput = 1;
  e.calls.clear();
  // Monitor track 0x1 is asked for here, yet the re-issued punch-out carries an empty monitor mask
  // because auto input is on.
  e.Arm(Mask(0x1, 0), Mask(0x1, 0), SampleNumber::Immediate());
  ASSERT_EQ(e.calls.size(), 2u);
  EXPECT_TRUE(e.calls[1].monitor.IsZero());
  EXPECT_EQ(e.calls[1].at, out);
  // Put back for the tests that run after this one in the same process.
  M_autoInput = 0;

  // A solo mask too is cut to the installed tracks.
  e.SetTrackSolo(Mask::AllTracks());
  EXPECT_EQ(e.SoloMask(), Mask(0xFFFFFF, 0));
}

TEST_F(QD6Defaults, ConstantAnswersAndLoggedSettings) {
  EXPECT_EQ(engine.GetDirection(), 1);
  EXPECT_EQ(engine.FixedCueMicroSecs(), 1000000);
  EXPECT_EQ(engine.SaveStateMicroSecs(), 2000000);
  EXPECT_EQ(engine.LeastRecSeconds(Mask(1, 0)), 0);
  // Starts at 7 so that the 0 below shows the counter was written.
  unsigned long counter = 7;
  EXPECT_EQ(engine.ReadCounter(&counter), 0);
  EXPECT_EQ(counter, 0u);

  engine.Mount();
  EXPECT_EQ(engine.MountedFlag(), 1);
  engine.Unmount(1);
  EXPECT_TRUE(Logged("Unmount: [EJECT]"));
  engine.Unmount(0);
  // The eject line above cannot match here, since it ends in [EJECT].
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
  // A nonzero start shows that a failed GetNewFile clears the caller's identifier; the lookups
  // below then use that zero identifier.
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
  // Without boards a cluster number maps to itself.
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
  // Both ends belong to the range, so it holds 100 positions and a result outside it moves by 100.
  // 199 + 1 = 200 becomes 100, 100 - 1 = 99 becomes 199, and 150 - 60 = 90 becomes 190.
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

// Bit 23 is the sign, so 0xFFFFFF counts as -1 and 1 - (-1) = 2: a distance across the rollover
// comes out right. 0x7FFFFF + 1 sets the sign bit and gives the most negative value.
TEST(QD6Wrapping, CountersAre24BitsSignExtended) {
  EXPECT_EQ(QD6::SubtractCounters(0x000001, 0xFFFFFF), 2);
  EXPECT_EQ(QD6::SubtractCounters(0xFFFFFF, 0x000001), -2);
  EXPECT_EQ(QD6::AddCounters(0x7FFFFF, 1), -0x800000);
  EXPECT_EQ(QD6::AddCounters(0xFFFFFF, 2), 1);
}

}  // namespace

TEST_F(QD6Defaults, SyncOffsetMovesBetweenTheTimeLines) {
  SampleNumber const at = SampleNumber::ZeroBias() + 96000;
  // The second argument makes the offset negative. Adding it to 96000 then gives 48000 and
  // subtracting it gives 144000; with 0 the two change places.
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
  // An unknown rate code is logged under a fallback name.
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
  // The same code 5 goes into the SMPTE time below, so the test and the engine work out the day's
  // end at one rate.
  QD6::TimecodeRateSource([] { return 5; });
  engine.SetSampleRate(96000, 48000, nullptr);
  QD6::TimecodeRateSource(nullptr);
  EXPECT_TRUE(Logged("SetSampleRate = 96000 (48000)"));
  // The last timecode address of the day. It is a plain sample count, so Bias() is needed before
  // comparing it with the engine's positions.
  SampleNumber const day = SMPTE(23, 59, 59, 29, 99, 5).GetSample(96000);
  EXPECT_EQ(engine.FirstValidSample(), SampleNumber::ZeroBias());
  EXPECT_EQ(engine.LastValidSample(), day.Bias());
  EXPECT_GT(day.Sample(), 96000LL * 86399);
  // The wrap range reaches 0x2000000 samples past the valid one at both ends, about 349 seconds at
  // 96 kHz.
  EXPECT_EQ(engine.FirstWrapSample(), SampleNumber::ZeroBias() - 0x2000000);
  EXPECT_EQ(engine.LastWrapSample(), day.Bias() + 0x2000000);
  EXPECT_EQ(engine.PlaySpeed(), 96000ul);
}

namespace {

// An audio device with the limits a test gives; it notes the rate it is set to.
class LimitsAudio : public Audio {
 public:
  // Both limits give the same value, so the result does not depend on which one the engine asks
  // for.
  unsigned long GetMaximumVCOFreq() override { return vco; }
  unsigned long GetMaximum24TrackVCOFreq() override { return vco; }
  // A rate of 0 stands for no analog I/O at all.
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
  // The call count lets a test see that the board was left alone. playbackLive starts at -1, so an
  // expected 0 can only come from a call.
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
  // The caps lie 6.25 percent above a nominal rate: 51000 for 48000 and 102000 for 96000. Without
  // analog I/O a 48 kHz song is held to 51000 and a 96 kHz song gets the device limit. With 96 kHz
  // analog I/O the cap is 102000, even for a 48 kHz song; 192 kHz analog I/O lets 110000 through.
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
  // One engine answers for all cases, so it must read the device limits and the song rate afresh
  // at each call.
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
  // The board gets the second rate and the factor 96000 / 48000 = 2, and the word pointer is
  // passed on unchanged. The 24 channels then make 12 tracks, mask 0xFFF.
  engine.SetSampleRate(96000, 48000, &word);
  EXPECT_EQ(audio.setRate, 48000);
  EXPECT_EQ(audio.setFactor, 2);
  EXPECT_EQ(audio.setWord, &word);
  EXPECT_EQ(engine.InstalledAudioTracksMask(), Mask(0xFFF, 0)) << "two channels a track";
  EXPECT_TRUE(Logged("***InstalledAudioTracksMask = 000000 000fff"));
  // At 48 kHz and below the SDQ factor takes no tracks.
  engine.SetSampleRate(48000, 24000, &word);
  // The board still gets 48000 / 24000 = 2; only the track mask disregards the factor.
  EXPECT_EQ(audio.setFactor, 2);
  EXPECT_EQ(engine.InstalledAudioTracksMask(), Mask(0xFFFFFF, 0));
}

TEST_F(QD6Defaults, TheLockIndicatorComesBackOnceAfterItsSeconds) {
  engine.DisablePLLLockInd(1, 0);
  EXPECT_EQ(engine.PLLLockDisabled(), 1);
  engine.DisablePLLLockInd(0, 7);
  EXPECT_EQ(engine.PLLLockDisabled(), 1) << "with seconds only the deadline is set";
  // A deadline of 0 means none is pending.
  ASSERT_NE(engine.LockIndicatorDeadline(), 0);
  // The clock counts microseconds and stands still between steps, so this lands exactly on the
  // deadline. The indicator returns one microsecond later, at the first Tick past it.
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
  // Past the point where the dropped deadline would have run out, so a Tick that still honoured it
  // would show here.
  platform::Clock::Get().Step(8000000);
  engine.Tick();
  EXPECT_EQ(engine.PLLLockDisabled(), 1);
}

TEST_F(QD6Defaults, SyncSettingsLogFirstAndOutputTakesOnlyItsTwoRoutes) {
  engine.SetSyncOutput(1);
  // The refused route is logged all the same and 1 stays in force, so a log line does not prove
  // that the setting was taken.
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

// With this mode the upper 12 of 24 tracks play at 192 kHz, mask 0xFFF000.
QD6::PlaybackSettings Upper12() {
  QD6::PlaybackSettings s;
  s.tracksMode = 1;
  return s;
}

// The three times differ, so the logged line shows which setting ended up in which place.
QD6::PlaybackSettings Live() {
  QD6::PlaybackSettings s;
  s.liveRecord192 = 1;
  s.playXfade = 10;
  s.punchXfade = 20;
  s.donePunchXfade = 30;
  return s;
}

TEST_F(QD6Defaults, At192kHzTwelveTracksPlayAndTheRestGoOffline) {
  platform::Clock::Get().SetAutoAdvance(true);  // the monitor mute settles
  LimitsAudio audio;
  // The mute below saves these masks, and the rate change must trim the saved copies: 0xFFFFFF to
  // 0xFFF000 and 0x00F00F to 0x00F000. Otherwise a later restore would arm or monitor offline
  // tracks.
  engine.Arm(Mask(0xFFFFFF, 0), Mask(0x00F00F, 0), SampleNumber::Immediate());
  engine.MonitorMute(0);
  QD6::PlaybackSettingsSource(Upper12);
  engine.SetSampleRate(192000, 192000, nullptr);  // SDQ 1: all 24 installed
  EXPECT_EQ(engine.PlaybackTracks(), 12);
  EXPECT_EQ(engine.PlaybackMask(), Mask(0xFFF000, 0));
  EXPECT_EQ(audio.playbackCount, 12);
  EXPECT_EQ(audio.playbackLive, 0);
  EXPECT_EQ(audio.playbackMask, Mask(0xFFF000, 0));
  // The listener gets the installed tracks that do not play: 0xFFFFFF without 0xFFF000.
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
  // Entering live record forces both record crossfades to 5 ms; the play crossfade keeps its 10.
  engine.SetSampleRate(192000, 192000, nullptr);
  EXPECT_EQ(engine.LiveRecordFlag(), 1);
  EXPECT_EQ(engine.PlaybackTracks(), 24);
  EXPECT_EQ(audio.playbackLive, 1);
  EXPECT_TRUE(Logged("***Entering live record mode: Force short crossfades..."));
  EXPECT_TRUE(Logged("SetXfadeTime: Play = 10 ms, RecStart = 5, RecStop = 5"));
  // The settings still ask for live record, but the mode ends with the 192 kHz rate. The source
  // must stay set until after this call, since the restored 20 and 30 come from it.
  engine.SetSampleRate(48000, 48000, nullptr);
  QD6::PlaybackSettingsSource(nullptr);
  EXPECT_EQ(engine.LiveRecordFlag(), 0);
  EXPECT_TRUE(Logged("***Leaving live record mode: Restore crossfades..."));
  EXPECT_TRUE(Logged("SetXfadeTime: Play = 10 ms, RecStart = 20, RecStop = 30"));
}

namespace {

// The project data's regions, as far as the queue sees them.
struct FakeRegion {
  int id;
  int track;
  int fade;
};
// Copies made less copies released. Zero means that nothing leaked and nothing was released twice.
int M_liveRegions = 0;
bool M_copyFails = false;

}  // namespace

TEST_F(QD6Defaults, NewRegionsLeaveInTrackOrderAndAnAbortDeletesThem) {
  QD6::RegionHooks hooks;
  // The queue holds copies and never the caller's region. Only the id is taken from the source;
  // track and fade come from the arguments, so the zeros in a, b and c must not show up later.
  hooks.copy = [](Region const* r, int track, int fade) -> Region* {
    if (M_copyFails) return nullptr;
    ++M_liveRegions;
    auto const* from = reinterpret_cast<FakeRegion const*>(r);
    return reinterpret_cast<Region*>(new FakeRegion{from->id, track, fade});
  };
  hooks.release = [](Region* r) {
    --M_liveRegions;
    delete reinterpret_cast<FakeRegion*>(r);
  };
  // Region is opaque to the queue, which learns a region's track through this hook.
  hooks.track = [](Region const* r) { return reinterpret_cast<FakeRegion const*>(r)->track; };
  QD6::NewRegionHooks(hooks);
  {
    // Lives in an inner block so that its destructor runs while the hooks are still set and before
    // the final count.
    QD6 e;
    EXPECT_EQ(e.IsNewRegions(), 0);
    // Resetting an empty queue reports no aborted punch.
    e.ResetNewRegions();
    EXPECT_FALSE(log->Has("Aborting punch"));
    FakeRegion a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0};
    auto R = [](FakeRegion* f) { return reinterpret_cast<Region*>(f); };
    e.AddNewRegion(R(&a), 5, 0x10002);  // fade kept to its low 16 bits
    // Tracks arrive as 5, 2, 2 and leave as 2, 2, 5. The two on track 2 keep their order of
    // arrival, so the ids come out as 2, 3, 1.
    e.AddNewRegion(R(&b), 2, 1);
    e.AddNewRegion(R(&c), 2, 4);
    EXPECT_EQ(e.IsNewRegions(), 1);
    struct Out {
      int id, track;
      unsigned fade;
    };
    std::vector<Out> got;
    for (;;) {
      Region* r = nullptr;
      // Start values the engine would not return here, so the zeros that go with a null region
      // show that both were written.
      int track = -1;
      unsigned fade = 99;
      e.GetNewRegion(&r, &track, &fade);
      if (r == nullptr) {
        EXPECT_EQ(track, 0);
        EXPECT_EQ(fade, 0u);
        break;
      }
      got.push_back({reinterpret_cast<FakeRegion*>(r)->id, track, fade});
      // A region handed out belongs to the caller, who releases it through the same hook.
      hooks.release(r);  // the caller's
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 2);
    EXPECT_EQ(got[1].id, 3);
    EXPECT_EQ(got[1].fade, 4u);
    EXPECT_EQ(got[2].id, 1);
    EXPECT_EQ(got[2].track, 5);
    EXPECT_EQ(got[2].fade, 2u);
    EXPECT_EQ(M_liveRegions, 0);

    e.AddNewRegion(R(&a), 7, 0);
    e.AddNewRegion(R(&b), 9, 0);
    // The abort reports every queued track and releases its copy, which brings the live count back
    // to zero.
    e.ResetNewRegions();
    EXPECT_TRUE(log->Has("QD6::ResetNewRegions(): Aborting punch on track 7"));
    EXPECT_TRUE(log->Has("QD6::ResetNewRegions(): Aborting punch on track 9"));
    EXPECT_EQ(e.IsNewRegions(), 0);
    EXPECT_EQ(M_liveRegions, 0);

    M_copyFails = true;
    // A failed copy is logged and nothing is queued, so no null region can be handed out later.
    e.AddNewRegion(R(&a), 3, 0);
    EXPECT_TRUE(log->Has("QD6::AddNewRegion(): NULL REGION!"));
    EXPECT_EQ(e.IsNewRegions(), 0);
    // Has to go off before the next add, or nothing would be queued for the destructor to release.
    M_copyFails = false;
    e.AddNewRegion(R(&c), 1, 0);  // still queued when the engine goes
  }
  EXPECT_EQ(M_liveRegions, 0);
  // The hooks are static and use this file's counters, so they are emptied once the engine is
  // gone.
  QD6::NewRegionHooks(QD6::RegionHooks());
}
