// The hardware engine on the simulated machine: start-up, the board
// callbacks reaching the instance, and the transport with its give-up.
#include "engine/RealQD6B.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "Drivers/audio/AudioVelmoretta.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/BoardCallbacks.h"
#include "MorvuSwitches.h"
#include "Playlist.h"
#include "RTXSystem.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/QD6IO.h"
#include "tests/support/EngineOnMachine.h"
#include "engine/tests/PoolVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "engine/WaveFormCache.h"
#include "rembus/Display.h"
#include "sim/machine/Machine.h"
#include "sim/t31/Board.h"

namespace real_qd6_b_test {

namespace {

constexpr unsigned long kCluster = 0x20000;

class Heard : public QD6Listener {
 public:
  void EngineSample(SampleNumber s) override { sample = s; }
  void EngineDirection(int d) override { direction = d; }
  void EngineReady() override { ++ready; }
  void EngineEndOfTape(int playing) override { endOfTape.push_back(playing); }
  void EngineState(int s, int arm) override {
    states.push_back(s);
    arms.push_back(arm);
  }
  void EnginePunchIn() override { ++punchIns; }
  void EnginePunchOut() override { ++punchOuts; }
  int punchIns = 0;
  int punchOuts = 0;
  std::atomic<long long> sample{-1};
  int direction = -1;
  int ready = 0;
  std::vector<int> endOfTape;
  std::vector<int> states;
  std::vector<int> arms;
};

class RealQD6BTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    storage.Save();
    platform::Clock::Get().SetAutoAdvance(true);
    QD6::Listener(&heard);
  }
  void TearDown() override {
    enginetest::TakeDown(timer, engine);
    QD6::Listener(nullptr);
    QD6_outputSpeed.store(0);
    QD6_interSpeed.store(0);
    storage.Restore();
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }
  // The machine, the hardware start-up and the engine, as the runtime and
  // the controller bring them up.
  int Boot(int boards, char const* input = nullptr) {
    sim::MachineConfig config;
    config.board.cards = boards;
    if (input != nullptr) config.board.input = input;
    config.scsi[1] = {
        sim::MachineConfig::ScsiTarget::kDisk, machine.Path("audio1.img"), 64 * kCluster, "", {}};
    std::string error;
    EXPECT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    int const up = RealQD6B::Init();
    engine = new RealQD6B;
    theQD6 = engine;  // as the controller installs it
    engine->Initialize();
    return up;
  }
  // The timer task's status poll, every two ticks.
  void StartTimer() { timer.Start(engine); }
  bool Logged(std::string const& text) {
    for (std::string const& s : log->Strings())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  RealQD6B* engine = nullptr;
  enginetest::EngineTimer timer;
  Heard heard;
  enginetest::SavedStorage storage;
};

}  // namespace

TEST_F(RealQD6BTest, StartUpBringsUpTheDevicesAndCallbacksReachTheInstanceOnlyAfterInitialize) {
  sim::MachineConfig config;
  config.board.cards = 1;
  ASSERT_EQ(sim::Machine::Build(config), B_OK);
  ASSERT_EQ(RealQD6B::Init(), 1);
  EXPECT_TRUE(Logged("MORVU Hardware Init successful"));
  EXPECT_EQ(RealQD6B::FakeFlag(), 0);
  EXPECT_EQ(SCSI::InitFlag(), 1);
  EXPECT_NE(dynamic_cast<AudioVelmoretta*>(theAudio), nullptr);
  EXPECT_NE(theStorage, nullptr);
  EXPECT_NE(theSynchronizer, nullptr);
  EXPECT_EQ(FileSystem::BytesPerCluster(), 131072u);

  // Before the controller's Initialize a board message is only logged.
  RealQD6B::RouteDone(67);
  EXPECT_TRUE(Logged("NO HARDWARE: Ignored Done( 0043H )"));
  RealQD6B::RouteMoreClusts(3);
  EXPECT_TRUE(Logged("NO HARDWARE: Ignored MoreClusts( 0003H )"));
  engine = new RealQD6B;
  EXPECT_EQ(engine->PausingModeNow(), RealQD6B::NoPausing);
  EXPECT_EQ(engine->InstalledAudioTracksMask(), QD6::PhysMask(0xFFFFFF, 0));
  engine->Initialize();
  EXPECT_EQ(RealQD6B::theRealQD6B, engine);
  RealQD6B::RouteDone(67);
  EXPECT_EQ(engine->PausingModeNow(), RealQD6B::Wait4Done);
  EXPECT_EQ(heard.ready, 1);
}

// The engine has the boards' tracks, 24 a card, and two cards make a 48-track
// unit; the masks stay 48 wide. The /48 option's switch stays as it was set.
TEST_F(RealQD6BTest, TheTrackCountIsTheBoardsAndTwoSpanMoreThanOne) {
  struct Case {
    int cards;
    int flag48Before;
    int tracks;
    bool multi;
    int flag48;
    QD6::PhysMask installed;
  };
  int const saved48 = MORVU_48Flag;
  for (Case const& c : {Case{1, 0, 24, false, 0, QD6::PhysMask(0xFFFFFF, 0)},
                        Case{1, 1, 24, false, 1, QD6::PhysMask(0xFFFFFF, 0)},
                        Case{2, 0, 48, true, 1, QD6::PhysMask(0xFFFFFF, 0xFFFFFF)}}) {
    SCOPED_TRACE(testing::Message() << c.cards << " cards, /48 " << c.flag48Before);
    MORVU_48Flag = c.flag48Before;
    ASSERT_EQ(Boot(c.cards), 1);
    EXPECT_EQ(engine->NumTracks(), c.tracks);
    EXPECT_EQ(engine->IsMultiProcessor(), c.multi);
    EXPECT_EQ(MORVU_48Flag, c.flag48);
    EXPECT_EQ(engine->InstalledStorageTracksMask(), c.installed);
    theQD6 = nullptr;
    delete engine;
    engine = nullptr;
    RealQD6B::Quit();
    sim::Machine::Teardown();
  }
  MORVU_48Flag = saved48;
}

TEST_F(RealQD6BTest, BoardCallbacks) {
  Boot(1);
  // A flush report nobody waits for.
  engine->Done(64);
  EXPECT_TRUE(Logged("RealQD6B::Done( PAUSE ): Not expecting this message!"));
  engine->Done(70);
  EXPECT_TRUE(Logged("Done(): Unknown cmd=46"));
  engine->MoreLists(30, 1);
  EXPECT_TRUE(Logged("MoreLists(): INVALID TRACK=1e"));
  EXPECT_EQ(engine->MoreClusts(10, 0), 0);
  EXPECT_TRUE(Logged("MoreClusters(): INVALID GROUP=0a"));
  // A real group without a volume (as every group is after an unmount)
  // sends nothing and is no error.
  EXPECT_EQ(engine->MoreClusts(3, 1), 0);
  EXPECT_FALSE(Logged("MoreClusters(): INVALID GROUP=03"));

  Playlist silent;
  silent.MakeSilent(100);
  engine->RecClust(4, &silent);
  EXPECT_TRUE(engine->PunchedOutMask().IsZero());  // silent, but no punch-out
  silent.PunchOut(1);
  engine->RecClust(4, &silent);
  EXPECT_EQ(engine->PunchedOutMask().Track(4), 1);
  engine->RecClust(48, &silent);
  EXPECT_TRUE(Logged("RecClust(): INVALID TRACK = 30"));

  // A delayed arm: first the automatic punch-in, then the punch-out.
  QD6::PhysMask const rec(0x30, 0), mon(0x0F, 0);
  engine->PunchIn(rec, SampleNumber(1000).Bias());
  engine->PunchOut(mon, SampleNumber(2000).Bias());
  engine->Done(66);
  EXPECT_EQ(engine->ArmMask(), rec);
  EXPECT_EQ(engine->MonitorMask(), rec);
  EXPECT_TRUE(engine->AutoPunchInSample().IsInvalid());
  EXPECT_EQ(engine->AutoPunchOutSample(), SampleNumber(2000).Bias());  // still to come
  EXPECT_EQ(heard.punchIns, 1);
  engine->Done(66);
  EXPECT_TRUE(engine->ArmMask().IsZero());
  EXPECT_EQ(engine->MonitorMask(), mon);
  EXPECT_TRUE(engine->AutoPunchOutSample().IsInvalid());
  EXPECT_EQ(heard.punchOuts, 1);
  engine->Done(66);  // nothing pending: nothing more
  EXPECT_EQ(heard.punchIns + heard.punchOuts, 2);

  // A slow disk read on track 5 counts for its group.
  engine->Error(0xC5);
  EXPECT_EQ(engine->ErrorCount(192, engine->Track2Group(5)), 1);
  engine->Error(14);
  EXPECT_TRUE(Logged("DSP ERROR: CHECK CONDITION!"));
  EXPECT_TRUE(Logged("SCSI ERROR ID"));
  engine->Error(0x0E + 0x20);
  EXPECT_TRUE(Logged("DSP ERROR: [2eH:00H]"));
}

// The engine's callbacks are installed once, for every device: a recorded
// cluster the board reports reaches the record streams once, and after the
// engine's end no report reaches anything.
TEST_F(RealQD6BTest, ARecordedClusterReachesTheRecordStreamsOnce) {
  ASSERT_EQ(Boot(1), 1);
  static std::vector<std::pair<int, uint32_t>> heardClusters;
  heardClusters.clear();
  QD6::RecordStreamHooks hooks;
  hooks.recClust = [](int track, Playlist* entry) {
    heardClusters.emplace_back(track, static_cast<uint32_t>(entry->Cluster().ID()));
  };
  QD6::RecordStreams(hooks);
  sim::t31::InstalledBoard(0)->PostMessage({68u << 16 | 2, 0x000123, 0x10, 0x10, 0x400});
  ASSERT_EQ(theAudio->ReadCommandBuffer(), 0);
  EXPECT_EQ(heardClusters, (std::vector<std::pair<int, uint32_t>>{{2, 0x10000123u}}));

  theQD6 = nullptr;
  delete engine;
  engine = nullptr;
  RealQD6B::Quit();
  EXPECT_EQ(BoardCallbacks::Installed().recorded, nullptr);
  EXPECT_EQ(BoardCallbacks::Installed().done, nullptr);
  QD6::RecordStreams(QD6::RecordStreamHooks());
}

TEST_F(RealQD6BTest, CueGoAndPauseOnTheBoard) {
  ASSERT_EQ(Boot(1), 1);
  StartTimer();
  SampleNumber const at = SampleNumber(48000).Bias();
  ASSERT_EQ(engine->Cue(at), 0);
  EXPECT_TRUE(Logged("Cue complete"));
  EXPECT_TRUE(engine->CueingMask().IsZero());  // every track asked for its lists
  EXPECT_EQ(engine->CurSample(), at);
  EXPECT_EQ(heard.sample.load(), static_cast<long long>(at));

  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->State(), QD6::kRolling);
  // The boards start at once and report it; the tick runs the callback.
  engine->Tick();
  EXPECT_EQ(heard.direction, 1);
  ASSERT_FALSE(heard.states.empty());
  EXPECT_EQ(heard.states.back(), 1);  // play: nothing armed
  RTXTask::Sleep(100);
  EXPECT_TRUE(engine->IsGoing());
  EXPECT_GT(engine->CurSample(), at);                // the status poll follows the boards
  EXPECT_NEAR(QD6_outputSpeed.load(), 48000, 1500);  // measured over a few polls

  // A synchronised jog shuttles the rolling boards and hands back to play.
  ASSERT_EQ(engine->SyncJog(1, 4800, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->State(), QD6::kSeeking);
  EXPECT_EQ(engine->DelayedGoFlag(), 0);
  EXPECT_NE(engine->ScrubRate(), 0u);
  ASSERT_EQ(engine->SyncJog(0, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->State(), QD6::kRolling);
  EXPECT_EQ(engine->DelayedGoFlag(), 1);

  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);  // confirmed, not given up
  EXPECT_EQ(engine->PausingModeNow(), RealQD6B::NoPausing);
  EXPECT_FALSE(engine->IsGoing());
  EXPECT_EQ(engine->State(), QD6::kStopped);
  EXPECT_FALSE(Logged("PAUSING TIMEOUT"));
}

TEST_F(RealQD6BTest, ABoardThatStopsAnsweringGivesUpAfterElevenSeconds) {
  ASSERT_EQ(Boot(1), 1);
  StartTimer();
  ASSERT_EQ(engine->ForceDirection(0), 0);
  sim::t31::InstalledBoard(0)->Silence(true);

  long long start = RTXSystem::Time();
  EXPECT_EQ(engine->Cue(SampleNumber(1000).Bias()), -1);
  long long const took = RTXSystem::Time() - start;
  // Virtual time may run on past the give-up while every thread waits; the
  // wait itself ends once the give-up has passed.
  EXPECT_GT(took, RealQD6B::kWaitGiveUpMicros);
  EXPECT_TRUE(Logged("CUEING TIMEOUT: orgMask=00ffffffH curMask=00ffffffH"));
  EXPECT_EQ(engine->GetDirection(), 0);  // cued forwards, reverse restored

  // Go before a cue completed: the boards start; the stop is never confirmed.
  EXPECT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  start = RTXSystem::Time();
  EXPECT_EQ(engine->PauseAndWait(SampleNumber::Immediate()), -1);
  EXPECT_GT(RTXSystem::Time() - start, RealQD6B::kWaitGiveUpMicros);
  EXPECT_TRUE(Logged("PAUSING TIMEOUT"));
  EXPECT_EQ(engine->PausingModeNow(), RealQD6B::NoPausing);
}

TEST_F(RealQD6BTest, GoInsideAnEndMarginDoesNotStart) {
  ASSERT_EQ(Boot(1), 1);
  SampleNumber const nearEnd = SampleNumber(engine->LastValidSample() - 500);
  ASSERT_EQ(engine->Cue(nearEnd), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->EndOfTapeMode(), RealQD6B::Wait4Tick);
  EXPECT_FALSE(engine->IsGoing());
  engine->Tick();
  ASSERT_EQ(heard.endOfTape.size(), 1u);
  EXPECT_EQ(heard.endOfTape[0], 1);
  // Within the edit margin of the end, the position is the end itself.
  EXPECT_EQ(engine->CurSample(), engine->LastValidSample());
  EXPECT_EQ(engine->EndOfTapeMode(), RealQD6B::NoPausing);

  // Exactly at the end's cue boundary the engine is simply ready.
  ASSERT_EQ(engine->Cue(theAudio->CueBoundary(engine->LastValidSample(), 0)), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  EXPECT_EQ(heard.ready, 1);
  EXPECT_EQ(engine->EndOfTapeMode(), RealQD6B::NoPausing);
  engine->Tick();
  EXPECT_EQ(heard.endOfTape.size(), 1u);

  // Reverse from the start is the same at the other end.
  ASSERT_EQ(engine->Cue(SampleNumber(engine->FirstValidSample() + 500)), 0);
  ASSERT_EQ(engine->Go(0, 0xFFFFFFFF), 0);
  engine->Tick();
  ASSERT_EQ(heard.endOfTape.size(), 2u);
  EXPECT_EQ(engine->CurSample(), engine->FirstValidSample());
}

TEST_F(RealQD6BTest, ShuttleRates) {
  ASSERT_EQ(Boot(1), 1);
  ASSERT_EQ(engine->Cue(SampleNumber(480000).Bias()), 0);
  ASSERT_EQ(engine->Seek(), 0);
  EXPECT_EQ(engine->State(), QD6::kSeeking);
  EXPECT_EQ(engine->ScrubRate(), 0u);
  // Below the clock chip's scrub minimum (1502 Hz): the minimum.
  ASSERT_EQ(engine->SeekSpeed(1, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->ScrubRate(), (1502ul << 24) / 48000);
  EXPECT_EQ(engine->CurrentVelocity(), 1501);  // the rate's fraction rounds down
  ASSERT_EQ(engine->SeekSpeed(30000, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->ScrubRate(), (30000ul << 24) / 48000);
  ASSERT_EQ(engine->SeekSpeed(80000, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->ScrubRate(), 0x1000000ul - 16);  // the board's jog factor caps it
  ASSERT_EQ(engine->SeekSpeed(0, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->ScrubRate(), 0u);
  ASSERT_EQ(engine->SeekSpeed(-4800, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->GetDirection(), 0);
  EXPECT_LT(engine->CurrentVelocity(), 0);
}

// Without a board the audio device is the default one, whose operations do
// nothing: the engine still runs, and each wait gives up instead of hanging.
TEST_F(RealQD6BTest, WithoutABoardEveryWaitGivesUp) {
  Boot(0);
  ASSERT_NE(theAudio, nullptr);
  EXPECT_EQ(dynamic_cast<AudioVelmoretta*>(theAudio), nullptr);
  long long const start = RTXSystem::Time();
  SampleNumber const at = SampleNumber(96000).Bias();
  EXPECT_EQ(engine->Cue(at), -1);
  EXPECT_TRUE(Logged("CUEING TIMEOUT"));
  EXPECT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->State(), QD6::kRolling);
  EXPECT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);  // the base's result
  EXPECT_TRUE(Logged("PAUSING TIMEOUT"));
  EXPECT_EQ(engine->State(), QD6::kStopped);
  EXPECT_GT(RTXSystem::Time() - start, 2 * RealQD6B::kWaitGiveUpMicros);
}

// The board's request for free clusters goes to the group's cluster stream;
// a group without room marks its tracks out of space, which the tick reports
// while they record.
TEST_F(RealQD6BTest, ClusterRequestsAndRunningOutOfSpace) {
  ASSERT_EQ(Boot(1), 1);
  engine->TracksPerDisk(8);
  std::vector<std::vector<uint32_t>> commands;
  sim::t31::InstalledBoard(0)->SetCommandObserver(
      [&commands](std::vector<uint32_t> const& c) { commands.push_back(c); });
  PoolVolume roomy(1, static_cast<long long>(engine->ReservedDiskSpace()) + 1000 * 128);
  engine->ClusterStreamOf(1).Volume(&roomy);
  EXPECT_EQ(engine->MoreClusts(1, 1), 0);
  EXPECT_FALSE(commands.empty());   // the batch went to the board
  EXPECT_EQ(roomy.reserved, 128u);  // sent, and the next batch prepared
  EXPECT_TRUE(engine->OutOfSpaceMask().IsZero());

  PoolVolume full(2, static_cast<long long>(engine->ReservedDiskSpace()));
  engine->ClusterStreamOf(2).Volume(&full);
  EXPECT_EQ(engine->MoreClusts(2, 1), 0);
  EXPECT_EQ(engine->OutOfSpaceMask(), engine->GroupMask(2));

  struct OutOfSpace : Heard {
    void EngineOutOfSpace() override { ++count; }
    int count = 0;
  } heardSpace;
  QD6::Listener(&heardSpace);
  engine->Arm(engine->GroupMask(2), QD6::PhysMask(), SampleNumber::Immediate());
  engine->Tick();
  EXPECT_EQ(heardSpace.count, 0);  // stopped: nothing records
  engine->State(QD6::kRolling);
  engine->Tick();
  EXPECT_EQ(heardSpace.count, 1);
  engine->State(QD6::kStopped);
  QD6::Listener(&heard);
  engine->ClusterStreamOf(1).Volume(nullptr);
  engine->ClusterStreamOf(2).Volume(nullptr);
  // The shut-down still sends commands: the observer must not outlive them.
  sim::t31::InstalledBoard(0)->SetCommandObserver(nullptr);
}

// The boards confirm the stop, but no status poll ever sees them stopped:
// the wait for the pause event gives up too, rather than hanging the
// controller task.
TEST_F(RealQD6BTest, APauseThatNoStatusPollCompletesGivesUp) {
  ASSERT_EQ(Boot(1), 1);
  ASSERT_EQ(engine->Cue(SampleNumber(0).Bias()), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  long long const start = RTXSystem::Time();
  EXPECT_EQ(engine->PauseAndWait(SampleNumber::Immediate()), -1);
  EXPECT_GE(RTXSystem::Time() - start, RealQD6B::kWaitGiveUpMicros);
  EXPECT_TRUE(Logged("PAUSING TIMEOUT"));
  EXPECT_EQ(engine->PausingModeNow(), RealQD6B::NoPausing);
  // Once the poll runs again, the next stop completes normally.
  StartTimer();
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  EXPECT_EQ(engine->PauseAndWait(SampleNumber::Immediate()), 0);
}

// A stop at a position ahead only arms the boards: the engine rolls on until
// they reach it and report, then the tick tells the controller it is ready.
TEST_F(RealQD6BTest, ADelayedPauseStopsWhereTheBoardsReachIt) {
  ASSERT_EQ(Boot(1), 1);
  StartTimer();
  SampleNumber const at = SampleNumber(0).Bias();
  ASSERT_EQ(engine->Cue(at), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  engine->Tick();
  RTXTask::Sleep(10);  // the status poll sees the boards going
  ASSERT_TRUE(engine->IsGoing());
  SampleNumber const stopAt = SampleNumber(at + 48000);
  ASSERT_EQ(engine->Pause(stopAt, 0), 0);
  EXPECT_EQ(engine->State(), QD6::kRolling);
  EXPECT_EQ(engine->PendingStopSample(), stopAt);
  int const readyBefore = heard.ready;
  // Two seconds on, ticking as the controller does.
  for (int i = 0; i < 300 && engine->IsRolling(); ++i) {
    RTXTask::Sleep(2);
    engine->Tick();
  }
  engine->Tick();
  EXPECT_FALSE(engine->IsRolling());
  EXPECT_GT(heard.ready, readyBefore);
  EXPECT_TRUE(heard.endOfTape.empty());  // a commanded stop, not a limit
  EXPECT_EQ(engine->CurSample(), stopAt);
}

TEST_F(RealQD6BTest, RateChangesReachTheSynchroniserAndTheBoard) {
  ASSERT_EQ(Boot(1), 1);
  QD6::TimecodeRateSource([] { return 5; });
  theSynchronizer->SetSongSampleRate(96000);  // as the controller does first
  unsigned int word = 0;
  engine->SetSampleRate(96000, 48000, &word);
  EXPECT_EQ(theSynchronizer->GetIOSampleRate(), 48000ul);
  EXPECT_EQ(engine->PlaySpeed(), 96000ul);
  QD6::PhysMask half;
  for (int t = 0; t < theAudio->NumTracks() / 2; t++) half.SetTrack(t);
  EXPECT_EQ(engine->InstalledAudioTracksMask(), half);
  auto edit = [](SampleNumber at) { return theAudio->EditBoundary(at, 0); };
  SampleNumber const day = edit(SMPTE(23, 59, 59, 29, 99, 5).GetSample(96000)).Bias();
  EXPECT_EQ(engine->FirstValidSample(), edit(SampleNumber::ZeroBias()));
  EXPECT_EQ(engine->LastValidSample(), edit(day));
  EXPECT_EQ(engine->LastWrapSample(), edit(day + 0x2000000));

  // A timecode-rate change moves only the day's end, at the song's rate.
  SampleNumber const first = engine->FirstWrapSample();
  engine->SetSMPTERate(0);
  QD6::TimecodeRateSource(nullptr);
  SampleNumber const day24 = edit(SMPTE(23, 59, 59, 29, 99, 0).GetSample(96000)).Bias();
  EXPECT_NE(day24, day);
  EXPECT_EQ(engine->LastValidSample(), edit(day24));
  EXPECT_EQ(engine->LastWrapSample(), edit(day24 + 0x2000000));
  EXPECT_EQ(engine->FirstWrapSample(), first);
  EXPECT_TRUE(Logged("SetSMPTERate = 24"));
  EXPECT_TRUE(Logged("SetFreewheelFrames = "));
}

TEST_F(RealQD6BTest, AChaseTheSynchroniserCannotStartLeavesTheTransport) {
  ASSERT_EQ(Boot(1), 1);
  engine->SetSynchronizerChase(0);  // no timecode to chase
  engine->SetSynchronizer(8);
  engine->Chase(1);
  EXPECT_TRUE(Logged("Chase: 1"));
  EXPECT_EQ(engine->State(), QD6::kStopped);
}

TEST_F(RealQD6BTest, ArmsReachTheBoardsApartAndOnlyForInstalledTracks) {
  ASSERT_EQ(Boot(1), 1);
  using Mask = QD6::PhysMask;
  engine->SetXfadeTime(10, 5, 5);  // arms at least 20 ms apart
  engine->Arm(Mask(0x3, 0x10), Mask(0x7, 0), SampleNumber::Immediate());
  EXPECT_EQ(engine->ArmMask(), Mask(0x3, 0));  // one board: 24 tracks
  EXPECT_EQ(engine->MonitorMask(), Mask(0x7, 0));
  long long const before = RTXSystem::Time();
  engine->Arm(Mask(), Mask(0x7, 0), SampleNumber::Immediate());
  EXPECT_GE(RTXSystem::Time() - before, 20000);
  EXPECT_TRUE(Logged("ArmSleep for "));

  // With the inputs muted on stop, a stopped controller monitors nothing.
  QD6::ArmingSource source;
  source.muteIOOnStop = [] { return 1; };
  source.controllerState = [] { return 0; };
  QD6::Arming(source);
  engine->Arm(Mask(0x1, 0), Mask(0x1, 0), SampleNumber::Immediate());
  EXPECT_TRUE(Logged("***tempMonitorMask=000000 000000"));
  EXPECT_EQ(engine->MonitorMask(), Mask(0x1, 0));  // kept as asked
  QD6::Arming(QD6::ArmingSource());

  // A pending punch-in cancelled gives its channels back.
  engine->PunchIn(Mask(0x30, 0), SampleNumber(100000).Bias());
  EXPECT_EQ(engine->AutoPunchInArmMask(), Mask(0x30, 0));
  EXPECT_EQ(engine->CancelAutoPunch(), 0);
  EXPECT_TRUE(engine->AutoPunchInSample().IsImmediate());
  EXPECT_TRUE(engine->AutoPunchInArmMask().IsZero());
}

TEST_F(RealQD6BTest, TimelineSlipsStayWithinHalfTheLargestSlip) {
  ASSERT_EQ(Boot(1), 1);
  using Mask = QD6::PhysMask;
  RealQD6B::MaxSlipSamplesSource([] { return 48000L; });  // 24000 either way
  SampleNumber const at = SampleNumber(48000LL * 60).Bias();
  engine->FakeCue(at, 0);
  int forward = 0, reverse = 0;
  EXPECT_TRUE(engine->CheckSlip(Mask(), 1000, &forward, &reverse).IsZero());
  EXPECT_EQ(forward, 24000);
  EXPECT_EQ(reverse, 24000);
  unsigned short word = 0;
  EXPECT_EQ(engine->SlipDelta(1000, 1, &word), 0);
  EXPECT_EQ(engine->SlipAmount(0), 1000);
  EXPECT_EQ(engine->SlipAmount(23), 1000);
  EXPECT_EQ(static_cast<long long>(engine->CurSample()), static_cast<long long>(at) + 1000);
  EXPECT_EQ(engine->CheckSlip(Mask(0x1, 0), 23500, &forward, &reverse), Mask(0x1, 0));
  EXPECT_EQ(forward, 23000);
  EXPECT_EQ(reverse, 24000);                         // the limit bounds the room
  EXPECT_EQ(engine->SlipDelta(30000, 1, &word), 1);  // beyond the limit: refused
  EXPECT_TRUE(Logged("SlipDelta: CAN'T REALTIME SLIP THAT MUCH! sampleCount=30000"));
  EXPECT_EQ(engine->SlipAmount(0), 1000);

  // Close to the end of the valid range nothing slips.
  engine->FakeCue(SampleNumber(static_cast<long long>(engine->LastValidSample()) - 100), 0);
  EXPECT_EQ(engine->SlipDelta(50, 1, &word), 1);
  // Without installed storage tracks every track is blocked.
  Mask const installed = engine->InstalledStorageTracksMask();
  engine->InstalledTracksMask(Mask());
  EXPECT_EQ(engine->CheckSlip(Mask(0x1, 0), 1, nullptr, nullptr), Mask::AllTracks());
  engine->InstalledTracksMask(installed);
  RealQD6B::MaxSlipSamplesSource(nullptr);
}

TEST_F(RealQD6BTest, DigitalRoutingReachesTheBoard) {
  ASSERT_EQ(Boot(1), 1);
  QD6::ioHooks.aesTracks = [](int* inL, int* inR, int* outL, int* outR) {
    *inL = 3, *inR = 4, *outL = 0, *outR = 1;
  };
  // The 2-channel input on: tracks 4 and 5 take its left and right.
  EXPECT_EQ(engine->SetDigitalRouting(0x02), 0);
  std::array<uint32_t, 24> const inputs = sim::t31::InstalledBoard(0)->RoutedInputs();
  QD6::ioHooks = QD6IOHooks();
  for (uint32_t t = 0; t < 24; ++t)
    EXPECT_EQ(inputs[t], t == 3 ? 24u : t == 4 ? 25u : t) << "track " << t;
}

TEST_F(RealQD6BTest, ADelayedGoRecordsWhileTheRecordKeyBlinksOrSlavesRecord) {
  ASSERT_EQ(Boot(1), 1);
  QD6::ArmingSource const saved = QD6::Arming();
  struct Case {
    int blink, slaves, state, arm;
  } const cases[] = {{0, 0, 1, 1}, {1, 0, 2, 0}, {0, 1, 2, 1}};
  static int blink = 0, slaves = 0;
  for (Case const& c : cases) {
    blink = c.blink, slaves = c.slaves;
    QD6::ArmingSource source;
    source.blinkRecord = [] { return blink; };
    source.slavesRecording = [] { return slaves; };
    QD6::Arming(source);
    engine->Done(65);
    ASSERT_FALSE(heard.states.empty());
    EXPECT_EQ(heard.states.back(), c.state) << c.blink << c.slaves;
    EXPECT_EQ(heard.arms.back(), c.arm) << c.blink << c.slaves;
  }
  QD6::Arming(saved);
}

// The tick reports new errors once, then holds off for 360 ticks; a quiet
// period after it clears the slow-disk flag.
TEST_F(RealQD6BTest, NewErrorsAreReportedOnceAPeriod) {
  struct SlowDisk : Heard {
    void EngineSlowDisk(int flag) override { flags.push_back(flag); }
    std::vector<int> flags;
  } slow;
  ASSERT_EQ(Boot(1), 1);
  QD6::Listener(&slow);
  engine->ResetErrors();
  auto reports = [&] {
    int n = 0;
    for (std::string const& s : log->Strings()) n += s.find("ERRORS DETECTED AT ") != s.npos;
    return n;
  };
  engine->Tick();
  EXPECT_EQ(reports(), 0);
  EXPECT_EQ(slow.flags, std::vector<int>{0});
  slow.flags.clear();
  engine->IncErrorDiskRead(1);
  engine->IncErrorHostPlay(1);
  engine->IncErrorHostRecord(3);
  engine->Tick();
  EXPECT_EQ(reports(), 1);
  bool dated = false;
  std::regex const line(
      R"(ERRORS DETECTED AT \d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2} \[\d{2}:\d{2}:\d{2}:\d{2}\.\d{2}  \])");
  for (std::string const& s : log->Strings()) dated |= std::regex_search(s, line);
  EXPECT_TRUE(dated) << log->Text();
  EXPECT_TRUE(Logged("T000003 R000001 W000000 P000001 R000001 H000000 A000000")) << log->Text();
  EXPECT_TRUE(Logged("R[01]:000001"));
  EXPECT_TRUE(Logged("L[01]:000001"));
  EXPECT_TRUE(Logged("C[03]:000001"));
  EXPECT_FALSE(Logged("W[01]"));
  // The period's group counts start again; the totals stay.
  EXPECT_EQ(engine->ErrorDiskRead(1), 0);
  EXPECT_EQ(engine->ErrorTotal(), 3);
  engine->IncErrorDiskWrite(2);
  for (int i = 0; i < 360; i++) engine->Tick();
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(slow.flags.empty());
  engine->Tick();
  EXPECT_EQ(reports(), 2);
  EXPECT_TRUE(Logged("W[02]:000001"));
  for (int i = 0; i < 361; i++) engine->Tick();
  EXPECT_EQ(reports(), 2);
  EXPECT_EQ(slow.flags, std::vector<int>{0});
  QD6::Listener(&heard);
}

// While the boards go, each tick wears a slip down by the decay step; a slip
// at rest stays.
TEST_F(RealQD6BTest, SlipsWearOffWhileTheBoardsGo) {
  ASSERT_EQ(Boot(1), 1);
  StartTimer();
  RealQD6B::MaxSlipSamplesSource([] { return 48000L; });
  long const step = 48000L * (1168 / MORVU_timerFreq) / 2730;
  ASSERT_GT(step, 0);
  SampleNumber const at = SampleNumber(48000LL * 60).Bias();
  ASSERT_EQ(engine->Cue(at), 0);
  unsigned short word = 0;
  ASSERT_EQ(engine->SlipDelta(1000, 1, &word), 0);
  engine->Tick();
  EXPECT_EQ(engine->SlipAmount(0), 1000);  // stopped
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  for (int i = 0; i < 100 && !engine->IsGoing(); ++i) RTXTask::Sleep(2);
  ASSERT_TRUE(engine->IsGoing());
  engine->Tick();
  EXPECT_EQ(engine->SlipAmount(0), 1000 - step);
  EXPECT_EQ(engine->SlipAmount(23), 1000 - step);
  for (int i = 0; i < 1000 / step; ++i) engine->Tick();
  EXPECT_EQ(engine->SlipAmount(0), 0);  // the last part under a step goes whole
  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);
  RealQD6B::MaxSlipSamplesSource(nullptr);
}

// While tracks record, every status poll stores their peak at the current
// position's overview index (and fills the indexes a late poll skipped), so
// the display draws the take as it grows.
TEST_F(RealQD6BTest, TheStatusPollFillsTheWaveformCacheOfTheRecordingTracks) {
  ASSERT_EQ(Boot(1), 1);
  Display display(nullptr);
  auto const savedProbe = WaveFormCache::installedMemory;
  WaveFormCache::installedMemory = [] { return 256ul << 20; };
  ASSERT_EQ(waveFormCache.AllocateTrackBuffers(0, kCluster, 1), 1);
  waveFormCache.Reset();
  using Mask = QD6::PhysMask;
  SampleNumber const at = SampleNumber(48000).Bias();
  StartTimer();
  ASSERT_EQ(engine->Cue(at), 0);
  waveFormCache.SetCurSampleIndex(at);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  engine->Tick();  // the boards' start reaches the engine
  // Tracks 1 to 4 punched in while rolling.
  engine->Arm(Mask(0xF, 0), Mask(0xF, 0), SampleNumber::Immediate());
  RTXTask::Sleep(150);
  // The display reads where each pass began, and nothing yet recorded
  // before it.
  for (int t = 0; t < 5; ++t) {
    SampleNumber const in = engine->RecStreamInSample(t);
    if (t < 4)
      EXPECT_GE(in.Sample(), at.Sample()) << "track " << t + 1;
    else
      EXPECT_EQ(in.Sample(), 0) << "track " << t + 1;
    EXPECT_TRUE(engine->RecInOutSamples(t).empty());
  }
  SampleNumber const reached = engine->CurSample();
  // Tracks 1 and 2 punched out: their stretch stays for the display while
  // the pass rolls on.
  engine->Arm(Mask(0xC, 0), Mask(0xC, 0), SampleNumber::Immediate());
  for (int i = 0; i < 200 && engine->RecStreamInSample(0).Sample() != 0; ++i) RTXTask::Sleep(10);
  ASSERT_EQ(engine->RecStreamInSample(0).Sample(), 0);
  for (int t = 0; t < 2; ++t) {
    auto const stretches = engine->RecInOutSamples(t);
    ASSERT_EQ(stretches.size(), 1u) << "track " << t + 1;
    EXPECT_GE(stretches[0].first.Sample(), at.Sample());
    EXPECT_GE(stretches[0].second.Sample(), reached.Sample());
  }
  EXPECT_NE(engine->RecStreamInSample(2).Sample(), 0);
  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);
  timer.Stop();
  int const first = 48000 / 512;
  int const last = static_cast<int>((reached.Unbias().Sample() - 1) / 512);
  ASSERT_GT(last, first + 30) << "the take is long enough to see";
  for (int t = 0; t < 4; ++t) {
    // From the first poll after the punch-in to the last one, no gap.
    int begin = first;
    while (begin < last && *waveFormCache.TrackWaveData(t, begin) == 0xFF) ++begin;
    EXPECT_LT(begin, first + 10) << "track " << t + 1 << " recorded from its punch-in";
    int gaps = 0;
    for (int i = begin; i < last - 2; ++i) gaps += *waveFormCache.TrackWaveData(t, i) == 0xFF;
    EXPECT_EQ(gaps, 0) << "track " << t + 1;
    EXPECT_EQ(*waveFormCache.TrackWaveData(t, first - 2), 0xFF) << "nothing before the take";
  }
  for (int t = 4; t < 24; ++t) {
    int got = 0;
    for (int i = first; i < last; ++i) got += *waveFormCache.TrackWaveData(t, i) != 0xFF;
    EXPECT_EQ(got, 0) << "track " << t + 1 << " does not record";
  }
  waveFormCache.DeleteTrackBuffers();
  waveFormCache.MakeInactive();
  WaveFormCache::installedMemory = savedProbe;
}

TEST_F(RealQD6BTest, AMonitoredTrackShowsItsInputInThePeakWords) {
  sim::MachineConfig config;
  config.board.cards = 1;
  config.board.input = "tone:1000,-20";
  ASSERT_EQ(sim::Machine::Build(config), B_OK);
  ASSERT_EQ(RealQD6B::Init(), 1);
  engine = new RealQD6B;
  theQD6 = engine;
  engine->Initialize();
  QD6::PhysMask monitor;
  monitor.SetTrack(2);
  engine->Arm(QD6::PhysMask(), monitor, SampleNumber::Immediate());
  RTXTask::Sleep(20);  // the board runs while stopped
  engine->TimerThread();
  // The tone's peak, 0.1 of full scale, in the top 24 bits of the word.
  EXPECT_EQ(QD6_PeakLevel[2].load(), 838861 << 8);
  EXPECT_EQ(QD6_PeakLevel[3].load(), 0);  // not monitored: no input shown
  for (auto& level : QD6_PeakLevel) level.store(0);
}

// A recording track's peak word is its level however few samples moved
// since the last poll: polls that come a sample apart, over a whole period
// of a steady tone, all read the tone's peak.
TEST_F(RealQD6BTest, ARecordingTracksPeakWordHoldsItsLevelBetweenPollsCloseTogether) {
  ASSERT_EQ(Boot(1, "tone:1000,-6"), 1);
  QD6::PhysMask track;
  track.SetTrack(0);
  ASSERT_EQ(theStorage->GroupTracks(0, track, 0), 0);
  // Clusters 1 to 12 of the disk, as the cluster stream sends them.
  ClusterID ids[ClusterID::NumFreeClusters()] = {};
  for (uint32_t i = 0; i < 12; ++i) ids[i] = ClusterID((1u << 28) | (i + 1));
  ASSERT_EQ(theStorage->MoreClusters(0, ids, 1), 0);
  ASSERT_EQ(engine->Cue(SampleNumber(48000).Bias()), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  for (int i = 0; i < 100 && !engine->IsGoing(); ++i) {
    RTXTask::Sleep(2);
    engine->TimerThread();
  }
  ASSERT_TRUE(engine->IsGoing());
  engine->Arm(track, track, SampleNumber::Immediate());
  RTXTask::Sleep(100);
  engine->TimerThread();
  int32_t const level = QD6_PeakLevel[0].load();
  EXPECT_GT(level, (4194304 - 65536) << 8) << "the -6 dB tone's peak, about half of full scale";
  platform::Clock::Get().SetAutoAdvance(false);
  int low = 0;
  for (int i = 0; i < 48; ++i) {
    platform::Clock::Get().Step(21);  // about a sample
    engine->TimerThread();
    low += QD6_PeakLevel[0].load() < level / 2 ? 1 : 0;
  }
  platform::Clock::Get().SetAutoAdvance(true);
  EXPECT_EQ(low, 0) << "polls of 48 read less than half the tone's peak";
  ASSERT_EQ(engine->Pause(SampleNumber::Immediate(), 1), 0);
  for (auto& l : QD6_PeakLevel) l.store(0);
}

}  // namespace real_qd6_b_test
