// The clock chip with the sync processor card: selections that need the
// card's timecode, MIDI time code and biphase inputs, the machine-link
// wiring they switch, and timecode frames from the card reaching the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/sync/tests/KelchipMachine.h"
#include "tests/support/SimCardMachine.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"

namespace {

class KelchipSyncTest : public KelchipMachineTest {
 protected:
  KelchipSyncTest() : KelchipMachineTest("pb9") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KelchipMachineTest::SetUp());
    chip = machine.chip;
    card = machine.card;
  }

  std::shared_ptr<sim::spc::ClockChip> chip;
  std::shared_ptr<sim::spc::SyncCard> card;
};

}  // namespace

TEST_F(KelchipSyncTest, SyncSourcesSwitchTheCardAndThePll) {
  ASSERT_NE(theSPC, nullptr);
  EXPECT_EQ(theSPC->IsSPC_Installed(), SyncProcInterface::kSPC);
  EXPECT_TRUE(Log()->Has("  SyncProc : Not Installed\n") || Log()->Has("  SyncProc : Installed"));

  // Timecode at 30 fps: the PLL follows 80 x 30 Hz from the card.
  chip->SetReference(1, 2400);
  ASSERT_EQ(pb9->SelectSMPTESync(48000, 5, 1), 1);
  EXPECT_EQ(chip->Source(), 1);
  EXPECT_DOUBLE_EQ(sim::spc::ClockChipSampleRate(), 48000);
  EXPECT_EQ(card->Register(288) & 3, 3);  // the card freewheels on timecode
  EXPECT_TRUE(card->Register(288) & 0x40);
  chip->SetReference(1, 2400 * 1.001);  // tape running 0.1 % fast: the board with it
  EXPECT_NEAR(sim::spc::ClockChipSampleRate(), 48048, 0.01);

  // MIDI time code: the card's freewheel goes to MTC, source 2, 4 x 30 Hz.
  ASSERT_EQ(pb9->SelectMTCSync(48000, 5), 1);
  EXPECT_TRUE(theSPC->IsMTCInFreewheel_Enabled());
  EXPECT_FALSE(theSPC->IsSMPTEInFreewheel_Enabled());
  EXPECT_EQ(card->Register(288) & 3, 0);
  EXPECT_EQ(pb9->CurrentSource(), 2);
  EXPECT_DOUBLE_EQ(pb9->ReferenceFrequency(), 120);
  EXPECT_FALSE(pb9->FreeBiphase());

  // Free-running biphase: the NMI follows biphase (6) instead of timecode (5).
  ASSERT_EQ(pb9->SelectBiphaseFreeSync(48000, 600, -1), 1);
  EXPECT_TRUE(theSPC->IsBiPhaseInFreewheel_Enabled());
  EXPECT_EQ(card->Register(288) & 3, 2);
  EXPECT_TRUE(pb9->FreeBiphase());
  EXPECT_EQ(pb9->LockSpeed(), 1);
  EXPECT_EQ(pb9->GetNMISource(0), 6);

  // Machine link: master and slave drive lines and the card's transceiver.
  pb9->SelectMorvuLinkMasterMode();
  EXPECT_EQ(card->Register(302) & 7, 7);
  pb9->SelectMorvuLinkSlaveMode();
  EXPECT_EQ(card->Register(302) & 7, 4);
  pb9->DisableMorvuLink();
  EXPECT_EQ(card->Register(302) & 7, 4);
  EXPECT_EQ(card->Register(303) & 0x4F, 0x49);
}

TEST_F(KelchipSyncTest, TimecodeFromTheCardReachesTheReader) {
  ASSERT_EQ(pb9->SelectSMPTESync(48000, 1, 1), 1);
  SMPTEIn* reader = pb9->GetSMPTEIn();
  reader->SetSMPTEInRate(1);
  for (int f : {23, 24}) ASSERT_TRUE(card->FeedTimecodeFrame(0, 10, 0, f, true, false));
  ASSERT_TRUE(card->FeedTimecodeFrame(0, 10, 1, 0, true, false));
  while (card->PendingInterrupts() != 0) platform::Clock::Get().WaitIdle();
  platform::Clock::Get().WaitIdle();
  uint32_t const t = static_cast<uint32_t>(reader->GetCurrentSMPTEInTime());
  unsigned char b[4];
  std::memcpy(b, &t, 4);
  EXPECT_EQ(b[1], 10);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(reader->GetSMPTEInRate(), 1);
  EXPECT_EQ(reader->GetDirection(), 1);
  pb9->Shutdown();
  EXPECT_EQ(theSPC, nullptr);
  EXPECT_TRUE(Log()->Has("SPC: Driver closed\n"));
}

namespace {

struct MtcOut {
  int step = -100, rate = -1;
  int h = -1, m = -1, s = -1, f = -1;
  unsigned short flag = 0;
} gMtc;
int MtcStep(int step) { return gMtc.step = step, 0; }
int MtcNothing() { return 0; }
int MtcRate(unsigned char code) { return gMtc.rate = code, 0; }
int MtcTime(unsigned char h, unsigned char m, unsigned char s, unsigned char f,
            unsigned short flag) {
  gMtc.h = h, gMtc.m = m, gMtc.s = s, gMtc.f = f, gMtc.flag = flag;
  return 0;
}

}  // namespace

TEST_F(KelchipSyncTest, TimecodeInputGoesStaleWithoutNewFrames) {
  ASSERT_EQ(pb9->SelectSMPTESync(48000, 5, 1), 1);
  auto feed = [&](int frame) {
    ASSERT_TRUE(card->FeedTimecodeFrame(1, 2, 3, frame, true, false));
    while (card->PendingInterrupts() != 0) platform::Clock::Get().WaitIdle();
    platform::Clock::Get().WaitIdle();
  };
  SMPTE t;
  feed(9);  // the reader's memory of the last read is process-wide: start from a change
  pb9->ReadCurrentSMPTEInTime(&t);
  feed(4);
  ASSERT_EQ(pb9->ReadCurrentSMPTEInTime(&t), 1);
  EXPECT_EQ(t.GetHours(), 1);
  EXPECT_EQ(t.GetSeconds(), 3);
  EXPECT_EQ(t.GetFrames(), 4);
  bigtime_t const changed = platform::Clock::Get().Now();
  platform::Clock::Get().Step(150000);
  EXPECT_EQ(pb9->ReadCurrentSMPTEInTime(&t), 1);  // unchanged, but recent
  platform::Clock::Get().Step(250000 - (platform::Clock::Get().Now() - changed));
  EXPECT_EQ(pb9->ReadCurrentSMPTEInTime(&t), 0);  // stopped or lost
  feed(5);
  EXPECT_EQ(pb9->ReadCurrentSMPTEInTime(&t), 1);
  EXPECT_EQ(t.GetFrames(), 5);
}

TEST_F(KelchipSyncTest, TimecodeAndMtcOutputs) {
  gMtc = MtcOut();
  pb9->InstallCallbackFunctionsTX(
      {&MtcStep, &MtcNothing, &MtcNothing, &MtcRate, &MtcTime, nullptr});
  ASSERT_EQ(pb9->SetSMPTEOutStep(1), 1);
  EXPECT_EQ(gMtc.step, 2);
  EXPECT_EQ(pb9->SetSMPTEOutStep(2), 0);
  EXPECT_EQ(gMtc.step, 4);
  EXPECT_EQ(pb9->GetSMPTEOutStep(), 1);

  // Running forward: the generator is a frame ahead, MIDI time code a frame behind.
  card->ClearWrites();
  ASSERT_EQ(pb9->SetSMPTEOutTime(SMPTE(10, 0, 0, 0, 0, 5), 0, 0), 1);
  EXPECT_EQ(card->Register(295), 10);
  EXPECT_EQ(card->Register(293), 0);
  EXPECT_EQ(card->Register(292), 1);
  EXPECT_EQ((std::vector<int>{gMtc.h, gMtc.m, gMtc.s, gMtc.f}), (std::vector<int>{9, 59, 59, 29}));

  ASSERT_EQ(pb9->SetSMPTEOutRate(1, 48000), 1);
  EXPECT_EQ(card->Register(289) & 0x30, 0x10);  // 25 frames
  EXPECT_EQ(gMtc.rate, 1);
  pb9->SetSMPTEOutRate(7, 48000);
  EXPECT_EQ(card->Register(289) & 0x30, 0x10);  // 23.976: no frame structure of its own
  EXPECT_EQ(gMtc.rate, 7);

  EXPECT_EQ(pb9->EnableSMPTEOutInt(), 1);
  EXPECT_TRUE(pb9->IsMTCOutEnabled());
  EXPECT_EQ(pb9->DisableMTCOut(), 1);
  EXPECT_FALSE(pb9->IsMTCOutEnabled());
}

TEST_F(KelchipSyncTest, SynchroniserForwardsReachTheChipAndTheCard) {
  Synchronize sync;
  EXPECT_EQ(sync.CanChase(), 1);  // the first-generation sync processor
  sync.SelectBNCOutWordClock();
  EXPECT_TRUE(chip->Written(6, 0) & 0x10);
  sync.SelectBNCOutLoopThru();
  EXPECT_FALSE(chip->Written(6, 0) & 0x10);
  sync.SelectMorvuLinkMasterMode();
  EXPECT_EQ(card->Register(302) & 7, 7);
  sync.SelectMorvuLinkSlaveMode();
  EXPECT_EQ(card->Register(302) & 7, 4);

  EXPECT_EQ(sync.SetSMPTEOutStep(1), 1);
  EXPECT_EQ(sync.GetSMPTEOutStep(), 1);
  EXPECT_EQ(sync.SetSMPTEOutRate(1, 48000), 1);
  EXPECT_EQ(card->Register(289) & 0x30, 0x10);
  EXPECT_EQ(sync.SetSMPTEOutForward(1), 1);
  EXPECT_TRUE(card->Register(289) & 0x04);
  EXPECT_EQ(sync.SetSMPTEOutForward(0), 1);
  EXPECT_FALSE(card->Register(289) & 0x04);
  EXPECT_EQ(sync.SetSMPTEOutTime(SMPTE(10, 0, 0, 0, 0, 1), 1, 0), 1);
  EXPECT_EQ(card->Register(295), 9);  // stepping in reverse: a frame behind

  ChannelMaskTemplate<PhysicalChannelMaskType> tracks;
  tracks.SetTrack(3);
  sync.SetDigitalTracks(tracks);
  EXPECT_TRUE(sync.GetDigitalTracks() == tracks);
  ChannelMaskTemplate<LogicalChannelMaskType> pref;
  pref.SetTrack(5);
  sync.SelectSyncMaster(5);
  sync.SetDigitalInTracksPref(pref);
  EXPECT_TRUE(pb9->DigitalInTracksPref() == pref);
  EXPECT_TRUE(sync.GetDigitalInTracksPref() == pref);

  // A range switch asks for a resync once.
  pb9->SelectVCOFreq(96000, 1);
  EXPECT_EQ(sync.IsResyncRequested(), 1);
  EXPECT_EQ(sync.IsResyncRequested(), 0);
  sync.StopSyncing();

  // Without the chip object every forward answers nothing.
  Kelchip* const saved = thePB9;
  thePB9 = nullptr;
  EXPECT_EQ(sync.CanChase(), 0);
  EXPECT_EQ(sync.SetSMPTEOutStep(1), 0);
  EXPECT_EQ(sync.IsResyncRequested(), 0);
  sync.SelectBNCOutWordClock();
  thePB9 = saved;
}
