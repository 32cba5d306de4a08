// What the controller reads of the synchroniser and hands it: the timecode
// output frame by frame, the incoming timecode rate with its pull-down, the
// digital input's rate and format, and the link alignment measurement.
#include <gtest/gtest.h>

#include "Drivers/sync/Synchronize.h"
#include "RTXSystem.h"
#include "tests/support/TransportFixture.h"
#include "engine/RealQD6B.h"

namespace controltest {
namespace {

// A synchroniser without its chip: the test sets what the chip would read.
class FakeSynchronizer : public Synchronize {
 public:
  int GetLastFrameOutSysTime(long long* time) override {
    *time = lastFrame;
    return frameStatus;
  }
  int GetSMPTEInRate() override { return smpteInRate; }
  int SetSMPTEOutTime(SMPTE time, int direction, unsigned short) override {
    sent = time;
    forwards = direction;
    sends++;
    return 0;
  }
  void EnableMorvuLinkMeasure() override { measures++; }
  unsigned short GetTDIFInSampleRate(int*) override { return tdifRate; }
  int GetAESInFormat() override { return aesFormat; }
  int GetAESInStatus(int* rate, int* status, int p) override {
    *rate = aesRate;
    *status = 0;
    pair = p;
    return 0;
  }
  void InstallCallbackFunctionsUpdate(int (*u)()) override { update = u; }

  long long lastFrame = 0;
  int frameStatus = 0;
  int smpteInRate = 5;
  SMPTE sent;
  int forwards = -1;
  int sends = 0;
  int measures = 0;
  unsigned short tdifRate = 48000;
  int aesFormat = -1;
  int aesRate = 48000;
  int pair = 99;
  int (*update)() = nullptr;
};

class MovingEngine : public RecordingEngine {
 public:
  int CurrentVelocity() override { return velocity; }
  int velocity = 0;
};

class TimecodeTest : public TransportTest {
 protected:
  CountingEngine* MakeEngine() override {
    sync = std::make_unique<FakeSynchronizer>();
    return recorder = moving = new MovingEngine;
  }
  void TearDown() override {
    QD6_outputSpeed.store(0);
    TransportTest::TearDown();
    sync.reset();
  }
  // Locked to timecode, and the clock moved on.
  void LockedFor(long long micros) {
    recorder->SetSynchronizer(1);
    platform::Clock::Get().SetAutoAdvance(true);
    controller->AsyncLockFlag(2);
    platform::Clock::Get().SetAutoAdvance(false);
    StepMicros(micros);
  }
  std::unique_ptr<FakeSynchronizer> sync;
  MovingEngine* moving = nullptr;
};

TEST_F(TimecodeTest, EachFrameSentIsTheNextFrameEdgesPosition) {
  ASSERT_EQ(sync->update, &UpdateSmpteOut) << "installed when the controller is made";
  controller->CurSample(At(10));
  // Stopped at 10 s: the last frame went out now, the next edge is 1.5
  // frames (50 ms at 30 fps) later: 2400 counts on.
  sync->lastFrame = RTXSystem::Time();
  unsigned long next = 0;
  EXPECT_EQ(controller->NextSmpteOut(0xFFFF00, RTXSystem::Time(), &next), 0);
  EXPECT_EQ(next, (0xFFFF00ul + 2400) & 0xFFFFFF) << "the count wraps at 24 bits";
  EXPECT_EQ(controller->NextSmpteOut(100, RTXSystem::Time() + 80000, &next), 0);
  EXPECT_EQ(next, 100ul) << "an edge in the past is now";

  // Moving forwards at play speed, the frame sent is where the transport
  // will be at that edge: 10 s + 50 ms = 00:00:10:01.50.
  moving->velocity = 48000;
  EXPECT_EQ(UpdateSmpteOut(), 0);
  EXPECT_EQ(sync->sends, 1);
  EXPECT_EQ(sync->forwards, 1);
  EXPECT_EQ(sync->sent.GetSeconds(), 10);
  EXPECT_EQ(sync->sent.GetFrames(), 1);
  EXPECT_EQ(sync->sent.GetSubFrames(), 50);
  moving->velocity = -48000;
  EXPECT_EQ(UpdateSmpteOut(), 0);
  EXPECT_EQ(sync->forwards, 0);
  EXPECT_EQ(sync->sent.GetSeconds(), 9);
  EXPECT_EQ(sync->sent.GetFrames(), 28);

  // Without a frame time nothing is sent.
  sync->frameStatus = 1;
  EXPECT_EQ(controller->NextSmpteOut(0, 0, &next), 1);
  EXPECT_EQ(UpdateSmpteOut(), 1);
  EXPECT_EQ(sync->sends, 2);
}

TEST_F(TimecodeTest, WithoutAControllerNothingIsSent) {
  Controller* const kept = theController;
  theController = nullptr;
  EXPECT_EQ(UpdateSmpteOut(), 1);
  theController = kept;
  EXPECT_EQ(Lines("UpdateSmpteOut: NO CONTROLLER!"), 1);
  EXPECT_EQ(sync->sends, 0);
}

TEST_F(TimecodeTest, IncomingRateTellsPullDownOnlyAfterFiveSecondsLocked) {
  // Unlocked: 24 and 30 cannot be told from their pulled-down rates.
  for (int reading : {0, 1, 2, 3, 4, 5, 6}) {
    sync->smpteInRate = reading;
    int const undecided = reading == 0 || reading == 4 || reading == 5 ? reading + 10 : reading;
    EXPECT_EQ(controller->IncomingSmpteRate(), undecided) << reading;
  }
  LockedFor(0);
  long long const sinceLock = RTXSystem::Time() - controller->LockTime();
  ASSERT_LE(sinceLock, 5000000);
  StepMicros(5000000 - sinceLock);
  sync->smpteInRate = 5;
  EXPECT_EQ(controller->IncomingSmpteRate(), 15) << "exactly 5 s is not yet more than 5 s";
  StepMicros(1);

  struct Case {
    int reading, rate, speed, answer;
  } const cases[] = {
      // 30 under a 29.97 setting: pulled down at or below 48000 x 2001 / 2000
      {5, 2, 48024, 2},
      {5, 2, 48025, 5},
      {4, 3, 48000, 3},
      // 30 under a 30 setting: pulled down only at 48000 x 2001 / 2002
      {5, 5, 47976, 2},
      {5, 5, 47977, 5},
      {4, 4, 47000, 3},
      // 24 under 24 and 23.976 settings
      {0, 0, 47976, 6},
      {0, 0, 48000, 0},
      {0, 6, 48024, 6},
      {0, 6, 48025, 0},
      // another setting decides nothing
      {0, 1, 47000, 10},
      {5, 1, 47000, 15},
      {1, 2, 47000, 1},
  };
  for (Case const& c : cases) {
    sync->smpteInRate = c.reading;
    controller->SyncTimecodeRate(c.rate);
    QD6_outputSpeed.store(c.speed);
    EXPECT_EQ(controller->IncomingSmpteRate(), c.answer)
        << c.reading << " at setting " << c.rate << " speed " << c.speed;
  }

  recorder->SetSynchronizer(3);  // locked, but to video: no test
  sync->smpteInRate = 5;
  EXPECT_EQ(controller->IncomingSmpteRate(), 15);
}

TEST_F(TimecodeTest, DigitalInputRateAndFormatAgainstTheSong) {
  struct Case {
    int format;  // the DigitalFormat preference
    long songRate;
    int aesFormat, aesRate;
    unsigned short tdifRate;
    unsigned long badRate;
    int badFormat, pair;
  } const cases[] = {
      {2, 48000, -1, 48000, 0, 0xFFFFFFFF, -1, -1},  // AES, all well
      {2, 48000, 1, 48000, 0, 0xFFFFFFFF, 1, -1},    // consumer format on a professional input
      {3, 44100, 1, 44100, 0, 0xFFFFFFFF, -1, -1},   // consumer on consumer
      {2, 47952, -1, 48000, 0, 0xFFFFFFFF, -1, -1},  // a pulled-down song takes the nominal rate
      {2, 44056, -1, 44100, 0, 0xFFFFFFFF, -1, -1},
      {2, 48000, -1, 44100, 0, 44100, -1, -1},       // the wrong rate is kept
      {2, 48000, -1, -1, 0, 1, -1, -1},              // no rate at all
      {2, 48000, -1, 0, 0, 0xFFFFFFFF, -1, -1},      // nothing read
      {2, 96000, -1, 44100, 0, 0xFFFFFFFF, -1, -1},  // above 48 kHz never wrong
      {16, 32000, 1, 44100, 0, 44100, -1, 7},        // multichannel AES: the sync pair, no format
      {8, 44100, -1, 0, 48000, 48000, -1, 99},       // TDIF
      {9, 96000, -1, 0, 48000, 48000, -1, 99},       // TDIF knows no high-rate exception
      {8, 48000, -1, 0, 48000, 0xFFFFFFFF, -1, 99},
      {0, 48000, 1, 44100, 32000, 0xFFFFFFFF, -1, 99},  // analog: nothing to check
  };
  for (Case const& c : cases) {
    controller->Prefs()->DigitalFormat(c.format);
    controller->Prefs()->AesMultiSyncChannelPair(7);
    controller->Song()->SampleRate(c.songRate);
    controller->BadSampleRate(0xFFFFFFFF);
    controller->BadInputFormat(-1);
    sync->aesFormat = c.aesFormat;
    sync->aesRate = c.aesRate;
    sync->tdifRate = c.tdifRate;
    sync->pair = 99;
    log->Clear();
    controller->DigitalInputCheck();
    EXPECT_EQ(controller->BadSampleRate(), c.badRate) << c.format << " " << c.songRate;
    EXPECT_EQ(controller->BadInputFormat(), c.badFormat) << c.format << " " << c.songRate;
    EXPECT_EQ(sync->pair, c.pair) << c.format;
    bool const aes = c.format == 2 || c.format == 3 || c.format == 16 || c.format == 17;
    EXPECT_EQ(Lines("---Incoming sample rate = " + std::to_string(c.aesRate)), aes ? 1 : 0);
  }
}

TEST_F(TimecodeTest, AlignmentCheckArmsTheLinkMeasurement) {
  EXPECT_EQ(controller->AlignmentCheck(), 0);
  EXPECT_EQ(sync->measures, 1);
}

}  // namespace
}  // namespace controltest
