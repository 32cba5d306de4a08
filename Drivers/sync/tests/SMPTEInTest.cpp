// The timecode reader: frames decoded in both directions, continuity at the
// expected rate, the rate counted from the wraps, speed, rejections and the
// trigger; and frames fed through the simulated card's interrupt thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Drivers/sync/SMPTEIn.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/SyncCard.h"

namespace {

// Tests the timecode reader by handing it frames and checking what it concludes from them. Build
// turns a label into ten bytes and a status word, Reader passes these to HandleFrameInterrupt with
// a clock it advances itself, and Current unpacks the result. What the reader concludes depends on
// the frames before, so the tests feed lead-in frames and then reset the running count before
// checking it. The card test takes the longer way: a simulated card raises interrupts, and
// ToReader forwards them to the reader held in gReader.
struct Frame {
  int h, m, s, f;
};

// The ten bytes and the status word of a frame as the card's decoder hands them over.
void Build(Frame t, bool forward, bool df, unsigned char out[10], unsigned long* status) {
  // One decimal digit per byte, units before tens, from frames up to hours. The drop-frame mark
  // shares the byte of the frame tens: frame 29 with df gives 9, then 2 | 4 = 6.
  unsigned char fw[10] = {static_cast<unsigned char>(t.f % 10),
                          static_cast<unsigned char>(t.f / 10 | (df ? 4 : 0)),
                          static_cast<unsigned char>(t.s % 10),
                          static_cast<unsigned char>(t.s / 10),
                          static_cast<unsigned char>(t.m % 10),
                          static_cast<unsigned char>(t.m / 10),
                          static_cast<unsigned char>(t.h % 10),
                          static_cast<unsigned char>(t.h / 10),
                          0xFC,
                          0xBF};
  if (forward) {
    std::memcpy(out, fw, 10);
  } else {
    // A tape running backwards delivers the digits in reverse order, hours tens first, with the
    // two sync bytes swapped but still at the end.
    for (int i = 0; i < 8; ++i) out[i] = fw[7 - i];
    out[8] = 0xBF;
    out[9] = 0xFC;
  }
  *status = 0x0801 | (forward ? 2 : 0) | 0x08;  // valid, both banks 1
}

class Reader {
 public:
  long long now = 0;
  SMPTEIn in;

  // Time moves on before the call, so successive frames are exactly one period apart. The result
  // is 0 for an accepted frame and 1 for a rejected one.
  int Feed(Frame t, bool forward = true, bool df = false, long long period = 40000) {
    unsigned char d[10];
    unsigned long st;
    Build(t, forward, df, d, &st);
    now += period;
    return in.HandleFrameInterrupt(now, st, d);
  }
  int Raw(unsigned long status, unsigned char const* bytes) {
    unsigned char d[10];
    // The handler takes a writable pointer, so it gets a copy and the caller's bytes stay as they
    // were.
    std::memcpy(d, bytes, 10);
    now += 40000;
    return in.HandleFrameInterrupt(now, status, d);
  }
  Frame Current() {
    unsigned long w = in.GetCurrentSMPTEInTime();
    unsigned char b[4];
    // Narrowing to 32 bits first makes the copy independent of the size of unsigned long; the
    // bytes then lie in memory as h, m, s, f.
    uint32_t v = static_cast<uint32_t>(w);
    std::memcpy(b, &v, 4);
    return {b[0], b[1], b[2], b[3]};
  }
};

bool Same(Frame a, Frame b) { return a.h == b.h && a.m == b.m && a.s == b.s && a.f == b.f; }

}  // namespace

TEST(SMPTEInTest, DecodesBothDirectionsAndCountsTheRate) {
  Reader r;
  r.in.SetSMPTEInRate(5);
  EXPECT_EQ(r.Feed({0, 59, 59, 28}), 0);
  EXPECT_EQ(r.Feed({0, 59, 59, 29}), 0);
  // Without this reset the count of 1 below would not belong to the wrap frame alone.
  r.in.ResetConsecutiveFramesCount();
  EXPECT_EQ(r.Feed({1, 0, 0, 0}), 0);
  EXPECT_TRUE(Same(r.Current(), {1, 0, 0, 0}));
  EXPECT_EQ(r.in.GetSMPTEInRate(), 5);
  EXPECT_EQ(r.in.GetDirection(), 1);
  EXPECT_EQ(r.in.ConsecutiveFramesCount(), 1);
  // Backwards across the second: the rate comes from the current frame.
  EXPECT_EQ(r.Feed({0, 59, 59, 29}, false), 0);
  EXPECT_TRUE(Same(r.Current(), {0, 59, 59, 29}));
  EXPECT_EQ(r.in.GetSMPTEInRate(), 5);
  EXPECT_EQ(r.in.GetDirection(), 0);
  EXPECT_EQ(r.in.ConsecutiveFramesCount(), -1);  // the direction changed
  // The same frame twice: stopped, rate unknown.
  r.Feed({0, 59, 59, 29}, false);
  EXPECT_EQ(r.in.GetDirection(), 2);
  EXPECT_EQ(r.in.GetSMPTEInRate(), -1);
  EXPECT_FALSE(r.in.GetDropFrameFlag());
}

TEST(SMPTEInTest, ContinuityDependsOnTheExpectedRate) {
  // One frame fed after 0:59:59:29. A decoded value of -2 means the rate must stay as it was, as
  // after the jump of two seconds. The other rows still count 30 labels from frame 29, even where
  // the wrap is not continuous; with the drop bit that reads as code 4, although 3 was expected.
  struct Case {
    int expected;
    bool df;
    Frame next;
    bool continuous;
    int decoded;
  } const cases[] = {
      {5, false, {1, 0, 0, 0}, true, 5},  {5, false, {1, 0, 0, 2}, false, 5},
      {3, true, {1, 0, 0, 2}, true, 4},   {3, true, {1, 0, 0, 0}, true, 4},
      {0, false, {1, 0, 0, 0}, false, 5}, {5, false, {1, 0, 2, 0}, false, -2},
      {3, false, {1, 0, 0, 2}, false, 5},  // drop bit missing at a drop-frame rate
  };
  for (auto const& c : cases) {
    Reader r;
    r.in.SetSMPTEInRate(c.expected);
    r.Feed({0, 59, 59, 28}, true, c.df);
    r.Feed({0, 59, 59, 29}, true, c.df);
    r.in.ResetConsecutiveFramesCount();
    int const before = r.in.GetSMPTEInRate();
    // A break in continuity is not a rejection: the frame is still accepted with 0, and only the
    // count and the direction show the break.
    EXPECT_EQ(r.Feed(c.next, true, c.df), 0);
    EXPECT_EQ(r.in.ConsecutiveFramesCount() > 0, c.continuous)
        << c.expected << " " << c.next.f << " " << c.next.s;
    EXPECT_EQ(r.in.GetDirection(), c.continuous ? 1 : 2);
    EXPECT_EQ(r.in.GetSMPTEInRate(), c.decoded == -2 ? before : c.decoded);
  }
}

TEST(SMPTEInTest, RejectionsAndTheFaultCount) {
  Reader r;
  r.in.SetSMPTEInRate(5);
  r.Feed({2, 0, 0, 0});
  r.Feed({2, 0, 0, 1});
  r.in.ResetConsecutiveFramesCount();
  unsigned char d[10];
  unsigned long st;
  Build({2, 0, 0, 2}, true, false, d, &st);
  // Each row spoils one thing in an otherwise good frame, so the fault can only come from that.
  struct Case {
    unsigned long status;
    unsigned char sync0;
    unsigned long fault;
  } const cases[] = {
      {st & ~1ul, 0xFC, DelayedError::kInvalidIn},  // not valid
      {st | 4, 0xFC, DelayedError::kInvalidIn},     // error bit
      {st & ~0x800ul, 0xFC, DelayedError::kBankSwap},
      {st, 0x00, DelayedError::kInvalidForwardSync},  // garbage where the sync word goes
  };
  long expectCount = 0;
  for (auto const& c : cases) {
    unsigned char g[10];
    std::memcpy(g, d, 10);
    g[8] = c.sync0;
    EXPECT_EQ(r.Raw(c.status, g), 1);
    // Errors() is shared by all readers, so the test looks for its own bit rather than an exact
    // value.
    EXPECT_TRUE(SMPTEIn::Errors().Pending() & c.fault) << c.fault;
    // The first fault takes the count from 0 to -1, and the later ones to -2, -3 and -4.
    expectCount = expectCount < 0 ? expectCount - 1 : -1;
    EXPECT_EQ(r.in.ConsecutiveFramesCount(), expectCount);
  }
  EXPECT_TRUE(Same(r.Current(), {2, 0, 0, 1}));  // rejected frames change nothing
  unsigned char out[10];
  Build({2, 0, 0, 35}, true, false, out, &st);  // frames beyond 29
  out[1] = 3;
  out[0] = 5;
  EXPECT_EQ(r.Raw(st, out), 1);
  EXPECT_TRUE(SMPTEIn::Errors().Pending() & DelayedError::kOutOfRange);
  // After a fault the count stays negative through good frames until reset.
  for (int f = 2; f < 10; ++f) EXPECT_EQ(r.Feed({2, 0, 1, f}), 0);
  // Five frames have been rejected by now, so this is not a tally of them.
  EXPECT_EQ(r.in.ConsecutiveFrameErrors(), 1);
  r.in.ResetConsecutiveFramesCount();
  r.Feed({2, 0, 1, 10});
  EXPECT_EQ(r.in.ConsecutiveFramesCount(), 1);
  SMPTEIn::Errors().Tick();  // the timer task clears them
  EXPECT_EQ(SMPTEIn::Errors().Pending(), 0u);
}

TEST(SMPTEInTest, SpeedAndTrigger) {
  Reader r;
  for (int f = 0; f < 8; ++f) r.Feed({3, 0, 0, f}, true, false, 90000);
  EXPECT_FALSE(r.in.GetValidSpeedFlag());
  // The labels run on from 7 to 8 without a gap; only the spacing changes, so the flag can turn
  // only because of speed.
  for (int f = 8; f < 16; ++f) r.Feed({3, 0, 0, f}, true, false, 40000);
  EXPECT_TRUE(r.in.GetValidSpeedFlag());
  EXPECT_EQ(r.in.GetSysTimeStamp() - r.in.GetPrevSysTimeStamp(), 40000);

  // Arming latches the second frame after it.
  r.in.SetTrigState(1);
  r.Feed({3, 0, 0, 16});
  EXPECT_EQ(r.in.GetTrigHit(), 0);
  r.Feed({3, 0, 0, 17});
  EXPECT_EQ(r.in.GetTrigHit(), 1);
  unsigned long const latched = r.in.GetLatchSMPTEInTime();
  r.Feed({3, 0, 0, 18});
  EXPECT_EQ(r.in.GetLatchSMPTEInTime(), latched);  // state 0 again: no more latching
  unsigned char b[4];
  uint32_t v = static_cast<uint32_t>(latched);
  std::memcpy(b, &v, 4);
  EXPECT_EQ(b[3], 17);
  // Holding latches every frame.
  r.in.ClearTrigHit();
  r.in.SetTrigState(3);
  r.Feed({3, 0, 0, 19});
  EXPECT_EQ(r.in.GetTrigHit(), 0);
  r.Feed({3, 0, 0, 20});
  r.Feed({3, 0, 0, 21});
  EXPECT_EQ(r.in.GetTrigHit(), 1);
  v = static_cast<uint32_t>(r.in.GetLatchSMPTEInTime());
  std::memcpy(b, &v, 4);
  EXPECT_EQ(b[3], 21);
}

namespace {

// The interrupt handler is a plain function without a context argument, so the reader has to be
// reached through a global.
SMPTEIn* gReader = nullptr;

// Interrupts without flag 0x20 carry no frame for the reader and are answered with 0.
int ToReader(unsigned char flags, long long time, unsigned long status, unsigned char* data) {
  return (flags & 0x20) && gReader != nullptr ? gReader->HandleFrameInterrupt(time, status, data)
                                              : 0;
}

}  // namespace

// Frames fed by the simulated card reach the reader through the interrupt thread.
TEST(SMPTEInTest, ReadsFramesFromTheSimulatedCard) {
  platform::Clock::Get().SetVirtual();
  platform::Clock::Get().SetAutoAdvance(true);
  {
    platform::CountedScope counted;
    ASSERT_EQ(sim::spc::InstallSyncCard({.kind = 2}), B_OK);  // no FPGA to load
    SMPTEIn reader;
    reader.SetSMPTEInRate(1);
    gReader = &reader;
    SyncProcInterface::SetInterruptHandler(&ToReader);
    auto* spc = SyncProcInterface::Create();
    ASSERT_EQ(spc->Initialize(), 0);
    auto card = sim::spc::InstalledSyncCard();
    std::vector<Frame> const frames = {
        {10, 0, 0, 23}, {10, 0, 0, 24}, {10, 0, 1, 0}, {10, 0, 1, 1}};
    for (Frame t : frames) {
      ASSERT_TRUE(card->FeedTimecodeFrame(t.h, t.m, t.s, t.f, true, false));
      while (card->PendingInterrupts() != 0) platform::Clock::Get().WaitIdle();
      // The interrupt may have been taken but not yet fully handled when none is pending, so wait
      // once more before the next frame or the checks.
      platform::Clock::Get().WaitIdle();
    }
    unsigned long w = reader.GetCurrentSMPTEInTime();
    uint32_t v = static_cast<uint32_t>(w);
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(reader.GetSMPTEInRate(), 1);  // 25 frames counted at the wrap
    EXPECT_EQ(reader.GetDirection(), 1);
    // Shut down before the handler and gReader are cleared, and while the reader, a local of this
    // block, still exists.
    spc->Shutdown();
    delete spc;
    SyncProcInterface::SetInterruptHandler(nullptr);
    gReader = nullptr;
    sim::spc::RemoveSyncCard();
  }
  // The clock is shared by the whole process, so later tests need it back in real time.
  platform::Clock::Get().SetAutoAdvance(false);
  platform::Clock::Get().SetReal();
}

// Relies on no card being installed, which the previous test ensures by removing its own.
TEST(SMPTEOutTest, LoadsTheGeneratorOnlyWithTheCardsOutput) {
  SMPTEOut out;
  EXPECT_EQ(out.HandleFrameInterrupt(), 1);
  EXPECT_EQ(out.SetTime(1, 2, 3, 4, 1), 0);  // no card
}
