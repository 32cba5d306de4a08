// The transport task's side: superseded commands deleted, repeats ignored,
// cue bookkeeping, the speed data and the shuttle ramp, track arming, and
// every controller call made as a machine-control action.
#include <gtest/gtest.h>

#include <cmath>

#include "MorvuSwitches.h"
#include "RTXSystem.h"
#include "control/inc/ControllerLink.h"
#include "iface/SonyTransport.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "tests/support/NinePinFixture.h"

namespace ninepintest {
namespace sony_transport_test {
namespace {

using controltest::At;

TEST_F(NinePinTest, ACueDeletesTheMotionsQueuedBeforeItButNotPlay) {
  transceiver->Enable(1);
  for (char const* packet :
       {"21 13 40", "20 01", "21 13 50", "20 10", "24 31 00 00 10 00", "21 13 60", "20 00"})
    ASSERT_EQ(Send(packet), "10 01 11");
  // FilterProcessList works on the process list, not on the queue, so the packets have to be
  // copied across before there is anything to delete.
  Packet()->CopyQueueToProcessList(transport->TransportQueue());
  Packet()->FilterProcessList();
  // The cue removes the shuttles 40 and 50 and the 20 10 ahead of it. The shuttle 60 and the stop
  // came later, so they stay, in order.
  EXPECT_EQ(TakeProcessList(), "20 01 | 24 31 00 00 10 00 | 21 13 60 | 20 00");

  // A deleted cue takes its pending count with it.
  for (char const* packet : {"24 31 00 00 10 00", "21 12 40", "20 41"})
    ASSERT_EQ(Send(packet), "10 01 11");
  // Send raises the count when the command is acknowledged, long before it is carried out, and
  // TakeProcessList leaves it alone. That makes 1 + 1 here, and deleting the second cue brings it
  // back to 1.
  EXPECT_EQ(Packet()->PendingCues(), 2) << "the first cue and this one";
  Packet()->CopyQueueToProcessList(transport->TransportQueue());
  Packet()->FilterProcessList();
  EXPECT_EQ(TakeProcessList(), "20 41");
  EXPECT_EQ(Packet()->PendingCues(), 1) << "only the first cue, never carried out here";
}

TEST_F(NinePinTest, ARepeatedPlayWithin200MillisecondsIsIgnored) {
  transceiver->Enable(1);
  Execute("20 01");
  ASSERT_EQ(Packet()->LastMotionCmd(), 0x01);
  StepMicros(100000);
  // The bytes go straight into the buffer, without queue or checksum, so that the result of
  // ExecuteTransportCommands can be read: 1 for an ignored repeat, 0 for a command carried out.
  Packet()->Buffer()[0] = 0x20;
  Packet()->Buffer()[1] = 0x01;
  EXPECT_EQ(Packet()->ExecuteTransportCommands(), 1) << "100 ms later: a repeat";
  StepMicros(150000);
  // This is 250 ms after the play that was carried out but 150 ms after the ignored one. It counts
  // as a repeat only because an ignored play restarts the 200 ms.
  EXPECT_EQ(Packet()->ExecuteTransportCommands(), 1) << "the repeat moved the time on";
  StepMicros(300000);
  EXPECT_EQ(Packet()->ExecuteTransportCommands(), 0) << "300 ms later: a command";
}

TEST_F(NinePinTest, EveryControllerCallOfAMotionIsAMachineControlAction) {
  transceiver->Enable(1);
  struct Step {
    char const* command;
    Controller::StateType state;
  } const steps[] = {{"20 10", Controller::kWinding},
                     {"20 00", Controller::kStopped},
                     {"20 20", Controller::kWinding},
                     {"20 00", Controller::kStopped}};
  for (Step const& step : steps) {
    SCOPED_TRACE(step.command);
    Execute(step.command);
    EXPECT_EQ(controller->State(), step.state);
    EXPECT_EQ(SONY_CalledFromMachCtrl.load(), 0) << "the scope ended";
  }
  // The controller held the transport for the 9-pin master: its stop did
  // not take the transport back.
  EXPECT_EQ(transport->Override(), 0);
  // The same stop, now called outside any 9-pin command. The two stops among the steps left
  // Override at 0, and this one must set it.
  controller->Stop();
  EXPECT_EQ(transport->Override(), 1) << "a stop of its own does";
  Execute("20 01");
  EXPECT_EQ(transport->Override(), 0) << "cleared by the next transport command";
}

// One value gives 10 to the power n1 / 32 - 2, so 79 gives 10 ^ 0.46875 = 2.9427. The second value
// interpolates linearly towards the next step in 256ths: 64 with 128 lies halfway between 1.0 and
// 1.0746. With n1 = 0 the speed is 0 whatever n2 says, not the 0.01 of the formula.
TEST_F(NinePinTest, SpeedDataGivesPowersOfTenAroundPlaySpeed) {
  struct Case {
    int n1, n2;
    bool two;
    double speed;
  } const cases[] = {
      {64, 0, false, 1.0},  {32, 0, false, 0.1},
      {96, 0, false, 10.0}, {79, 0, false, 2.9427},
      {0, 200, true, 0.0},  {64, 128, true, 1.0 + (std::pow(10.0, 1.0 / 32) - 1) / 2},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.n1);
    EXPECT_NEAR(SonyTransportPacket::Speed(c.n1, c.n2, c.two), c.speed, 1e-4);
  }
}

TEST_F(NinePinTest, AShuttleRampsOverEightTicksUnlessFastOrStopping) {
  transceiver->Enable(1);
  EXPECT_EQ(Packet()->TickShuttleSpeed(), -1) << "no ramp";
  // Each tick adds an eighth of the target, 48000 / 8 = 6000. The ninth tick shows that the speed
  // then holds at the target instead of climbing on or ending the ramp.
  Packet()->SetShuttleSpeed(48000);
  std::vector<int> ramp;
  for (int i = 0; i < 9; ++i) ramp.push_back(Packet()->TickShuttleSpeed());
  EXPECT_EQ(ramp, (std::vector<int>{6000, 12000, 18000, 24000, 30000, 36000, 42000, 48000, 48000}));
  Packet()->SetShuttleSpeed(-141000);
  // The limit applies to the size of the speed, not its sign: -141000 is fast too and skips the
  // ramp.
  EXPECT_EQ(Packet()->TickShuttleSpeed(), -141000) << "beyond 80,000 at once";
  Packet()->SetShuttleSpeed(0);
  EXPECT_EQ(Packet()->TickShuttleSpeed(), 0) << "a stop at once";
  // A target of 0 is still a shuttle, at speed 0. Only the reset makes the tick answer -1, and the
  // task's own TickShuttleSpeed must agree with the packet's.
  Packet()->ResetShuttleSpeed();
  EXPECT_EQ(transport->TickShuttleSpeed(), -1);

  // SHUTTLE FWD from the wire: at N1 = 79 the target is 2.94 times the rate.
  Execute("21 13 4f");
  // 4f is 79, so the target is 2.9427 * 48000, about 141,250. The expected value is cut to an int,
  // not rounded.
  EXPECT_EQ(Packet()->ShuttleTarget(),
            static_cast<int>(SonyTransportPacket::Speed(79, 0, false) * 48000));
  // With speed 0 while stopped it is a STOP (SonyShuttleZeroMode 0).
  Execute("21 13 00");
  EXPECT_EQ(Packet()->LastMotionCmd(), 0x00);
  controller->Prefs()->SonyShuttleZeroMode(1);
  Execute("21 13 00");
  EXPECT_EQ(Packet()->LastMotionCmd(), 0x13) << "SHUTTLE-0 mode shuttles at 0";
  EXPECT_EQ(Packet()->ShuttleTarget(), 0);
}

// A jog sent right after a stop, before the controller's tick has seen the
// stop, is the next motion: the tick that ends the stopped shuttle keeps it.
// The recorder's own stop still ends a shuttle the controller had taken up.
TEST_F(NinePinTest, AJogRightAfterAStopIsNotEndedWithTheStoppedShuttle) {
  transceiver->Enable(1);
  Execute("21 13 4f");
  // Execute only sets the target. The flag goes up when the controller's tick reads it, so without
  // this tick there would be no shuttle for the stop to end.
  controller->SyncShuttleTick();
  ASSERT_EQ(controller->SyncShuttlingFlag(), 1) << "the shuttle taken up";
  Execute("20 00");
  ASSERT_EQ(controller->SyncShuttlingFlag(), 0) << "the stop ended it";
  Execute("21 11 40");
  // Two ticks are needed to prove the point: the first may still be finishing the stopped shuttle,
  // and the second shows that the jog's target survived it.
  controller->SyncShuttleTick();
  controller->SyncShuttleTick();
  EXPECT_EQ(controller->SyncShuttlingFlag(), 1) << "the jog taken up";
  // 40 is 64, which is play speed, so the target equals the sample rate.
  EXPECT_EQ(Packet()->ShuttleTarget(), 48000);

  controller->Stop();
  controller->SyncShuttleTick();
  EXPECT_EQ(Packet()->TickShuttleSpeed(), -1) << "the recorder's own stop ended the jog";
}

TEST_F(NinePinTest, CuesAreReportedAThirdOfASecondAfterTheyFinish) {
  transceiver->Enable(1);
  ASSERT_EQ(Send("20 30"), "10 01 11");
  EXPECT_EQ(Packet()->PendingCues(), 1);
  EXPECT_EQ(Packet()->CuePendingStatus(), 1);
  // PREROLL without an in point withdraws its cue.
  Execute("20 30");
  // Execute carries the command out without queueing or counting it, so what it withdraws is the
  // count that Send raised above.
  EXPECT_EQ(Packet()->PendingCues(), 0);
  EXPECT_EQ(Packet()->CuePendingStatus(), 0);
  // The PREROLL from Send is still queued. Left there, it would be fetched ahead of the cue sent
  // next.
  TakeQueued();

  ASSERT_EQ(Send("24 31 00 00 10 00"), "10 01 11");
  // The steps are taken by hand here because this cue has to travel through the queue, where it
  // was counted, to be carried out.
  Packet()->CopyQueueToProcessList(transport->TransportQueue());
  ASSERT_EQ(Packet()->GetNextProcessCommand(), 0);
  Packet()->Process();
  EXPECT_EQ(Packet()->PendingCues(), 0);
  EXPECT_EQ(Packet()->CuePendingStatus(), 1) << "complete, not yet reported";
  EXPECT_EQ(Packet()->CueUpCompleteStatus(), 0);
  // 340 ms is just over a third of a second. Until then the count is already 0 while the status
  // still says pending, so the two must not be taken for one another.
  StepMicros(340000);
  EXPECT_EQ(Packet()->CuePendingStatus(), 0);
  EXPECT_EQ(Packet()->CueUpCompleteStatus(), 1);
  // 21 asks for one status byte, starting at byte 2. A stopped machine gives 02 there, and the
  // finished cue adds 01.
  EXPECT_EQ(Send("61 20 21"), Framed("71 20 03")) << "cue up complete, still";
  Execute("20 00");
  EXPECT_EQ(Packet()->CueUpCompleteStatus(), 0) << "a motion clears it";

  // Switched off, the transport drops what waits and forgets its cues.
  ASSERT_EQ(Send("24 31 00 00 20 00"), "10 01 11");
  transceiver->Enable(0);
  Packet()->CopyQueueToProcessList(transport->TransportQueue());
  // With the slave off, Step empties the list instead of carrying the cue out. Its count must go
  // as well, or the cue would be reported as pending with nothing left to finish it.
  transport->Step();
  EXPECT_TRUE(Packet()->IsProcessListEmpty());
  EXPECT_EQ(Packet()->PendingCues(), 0);
}

TEST_F(NinePinTest, EditPresetArmsExactlyTheTracksOfItsMask) {
  transceiver->Enable(1);
  Controller::LogMask some;
  some.SetTrack(5);
  ASSERT_EQ(controller->MultiTrackArm(&some, 48), 0);
  // The first data byte, 00, is kept as status byte 5 and the next holds the track bits: 01 is
  // track 0 alone. Track 5, armed beforehand, shows that the mask replaces the arming and is not
  // added to it.
  Execute("44 30 00 01 00 00");
  EXPECT_EQ(transceiver->Status(5), 0x00);
  Controller::LogMask armed, monitored;
  controller->GetArmStatus(&armed, &monitored);
  EXPECT_TRUE(armed.Track(0));
  EXPECT_FALSE(armed.Track(5));
  Execute("45 30 7e 03 00 00 00");
  EXPECT_EQ(transceiver->Status(5), 0x7E);
  controller->GetArmStatus(&armed, &monitored);
  EXPECT_TRUE(armed.Track(0) && armed.Track(1));

  // LOCAL mode keeps the arming.
  controller->Prefs()->SonyEditPresetMode(1);
  // This mask is empty, so outside LOCAL mode it would disarm track 0.
  Execute("44 30 00 00 00 00");
  controller->GetArmStatus(&armed, &monitored);
  EXPECT_TRUE(armed.Track(0));
}

// Boards that vary their clock from 40 to 56 kHz.
class VcoAudio : public controltest::RateAudio {
 public:
  // 48,000 raised by 5.0 % is 50,400, which lies within these limits.
  unsigned long GetMinimumVCOFreq() override { return 40000; }
  unsigned long GetMaximum24TrackVCOFreq() override { return 56000; }
  unsigned long GetMaximumVCOFreq() override { return 56000; }
};

TEST_F(NinePinTest, ProgramSpeedVariesThePlayOrJumpsAheadOnce) {
  // The old board is destroyed before the new one is built. Assignment alone would construct the
  // new one first, and both would exist for a moment.
  audio.reset();
  audio = std::make_unique<VcoAudio>();
  transceiver->Enable(1);
  struct Case {
    int damp;
    int factor;
  } const cases[] = {{0, 500}, {1, 250}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.damp);
    MORVU_sonyDampFlag = c.damp;
    // Cleared for each case, so that a flag left by the case before cannot pass for this one's.
    controller->Song()->VariSpeedFlag(0);
    // 32 is 50 tenths of a percent. The factor counts hundredths, so it is 500, and the damp flag
    // halves it to 250.
    Execute("21 38 32");  // + 5.0 %
    EXPECT_EQ(controller->Song()->VariSpeedFlag(), 1);
    EXPECT_EQ(controller->Song()->VariSpeedFactor(), c.factor);
    EXPECT_EQ(Packet()->ProgFlag(), 1);
    EXPECT_EQ(controller->Prefs()->VariSpeedUnits(), 0) << "in percent";
  }
  // The switch is a global and outlives the fixture's objects, so it is put back here.
  MORVU_sonyDampFlag = 0;
  // Above 19.99 % at 48 kHz: a jump of 2 seconds, once until another command.
  controller->Song()->VariSpeedFlag(0);
  controller->State(Controller::kStopped, 0);
  controller->CurSample(At(10));
  Execute("21 38 fa");  // + 25.0 %
  // The flag remembers that the jump was made. It stays at 1 through the repeat and drops at the
  // stop.
  EXPECT_EQ(transceiver->LastVariSpeedFlag(), 1);
  EXPECT_EQ(controller->Song()->VariSpeedFlag(), 0) << "no varispeed for a jump";
  Execute("21 38 fa");
  EXPECT_EQ(transceiver->LastVariSpeedFlag(), 1);
  Execute("20 00");
  EXPECT_EQ(transceiver->LastVariSpeedFlag(), 0) << "any other command ends it";
}

// A machine-link slave that is not soloed follows its master, not the
// 9-pin controller, except for input monitoring.
class NinePinOnALinkSlaveTest : public NinePinTest {
 protected:
  void SetUp() override {
    NinePinTest::SetUp();
    link.slave = true;
    ControllerLink::Install(&link);
  }
  // The link is withdrawn before the fixture is taken down, and before this object and its link
  // member are destroyed, so no pointer to a dead link stays installed.
  void TearDown() override {
    ControllerLink::Install(nullptr);
    NinePinTest::TearDown();
  }
  // Both answers are read from the fields at each call, so a test can solo the slave halfway
  // without installing the link again.
  struct Link : ControllerLink {
    bool IsSlave() const override { return slave; }
    bool IsSoloed() const override { return soloed; }
    bool slave = false, soloed = false;
  } link;
};

TEST_F(NinePinOnALinkSlaveTest, OnlyInputMonitoringIsCarriedOut) {
  transceiver->Enable(1);
  ASSERT_EQ(Send("24 31 00 00 10 00"), "10 01 11");
  // The cue is thrown away unprocessed but its count stays at 1, ready for the ignored cue in the
  // loop to withdraw.
  TakeQueued();
  ASSERT_EQ(Packet()->PendingCues(), 1);
  for (char const* ignored : {"20 01", "20 10", "24 31 00 00 10 00", "c1 4a 00"}) {
    SCOPED_TRACE(ignored);
    Execute(ignored);
    EXPECT_EQ(controller->State(), Controller::kStopped);
    // FF stands as long as no motion has been recorded. An ignored command must not be remembered
    // as the last motion.
    EXPECT_EQ(Packet()->LastMotionCmd(), 0xFF);
  }
  EXPECT_EQ(Packet()->PendingCues(), 0) << "the ignored cue withdrew its count";
  Execute("20 61");
  EXPECT_NE(transceiver->Status(4, 6), 0) << "FULL EE ON";
  link.soloed = true;
  Execute("20 10");
  EXPECT_EQ(controller->State(), Controller::kWinding) << "the soloed slave obeys";
}

}  // namespace
}  // namespace sony_transport_test
}  // namespace ninepintest
