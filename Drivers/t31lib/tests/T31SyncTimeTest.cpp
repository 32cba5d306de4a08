// The sync time of the board that carries the sync card: the counter latched
// on the card's frame line, which pulses on each frame edge of the running
// timecode only while the reader's frame output is enabled.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/T31Fixture.h"
#include "RTXDriver.h"
#include "sim/spc/SyncCard.h"

namespace {

constexpr uint32_t kFrameControl = 288;
constexpr uint32_t kFrameLine = 0x20;
constexpr double kFrameMicros = 1e6 / 30;

class T31SyncTimeTest : public T31Fixture {
 protected:
  void SetUp() override {
    T31Fixture::SetUp();
    sim::spc::SyncCardConfig config;
    config.ruvipType = 1;  // no configuration stream: registers take writes at once
    ASSERT_EQ(sim::spc::InstallSyncCard(config), B_OK);
    card = sim::spc::InstalledSyncCard();
    handle = RTXDriver::Open(sim::spc::SyncCard::kSpcPath, 2);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(Start(), 0);
    platform::Clock::Get().SetAutoAdvance(false);  // time moves only by Step
  }
  void TearDown() override {
    platform::Clock::Get().SetAutoAdvance(true);
    if (handle >= 0) RTXDriver::Close(handle);
    card.reset();
    sim::spc::RemoveSyncCard();
    T31Fixture::TearDown();
  }
  void FrameLine(bool on) {
    uint32_t w[2] = {kFrameControl, on ? kFrameLine : 0u};
    ASSERT_EQ(RTXDriver::Control(handle, 17, w, sizeof w), 0);
  }
  // The board's counter now less its latched one.
  long SinceLatch() {
    unsigned long latched = 0, now = 0;
    SampleNumber at;
    EXPECT_EQ(theJR37->GetSyncTime(&latched, &at), 0);
    EXPECT_EQ(theJR37->ReadCounter(&now), 0);
    return static_cast<long>((now - latched) & 0xFFFFFF);
  }
  static void StepTo(bigtime_t t) { platform::Clock::Get().Step(t - platform::Clock::Get().Now()); }
  static long Samples(double micros) { return static_cast<long>(micros * 48000 / 1e6 + 0.5); }

  std::shared_ptr<sim::spc::SyncCard> card;
  int handle = -1;
};

}  // namespace

TEST_F(T31SyncTimeTest, TheCounterIsLatchedOnTheFramePulsesOfTheEnabledLine) {
  bigtime_t const t0 = platform::Clock::Get().Now();
  card->StartTimecode(3600L * 30, 30, 1.0);
  EXPECT_EQ(SinceLatch(), 0) << "before any pulse: the current counter";

  StepTo(t0 + 10000);
  FrameLine(true);
  StepTo(t0 + 50000);  // the pulse of the first frame edge came at t0 + 1/30 s
  EXPECT_NEAR(SinceLatch(), Samples(50000 - kFrameMicros), 1);

  StepTo(t0 + 60000);
  FrameLine(false);
  StepTo(t0 + 120000);  // two edges went by with the line off
  EXPECT_NEAR(SinceLatch(), Samples(120000 - kFrameMicros), 1);

  FrameLine(true);
  StepTo(t0 + 140000);  // the fourth edge
  EXPECT_NEAR(SinceLatch(), Samples(140000 - 4 * kFrameMicros), 1);

  // A stopped tape sends no frames: the last latch stands.
  card->StopTimecode();
  StepTo(t0 + 200000);
  EXPECT_NEAR(SinceLatch(), Samples(200000 - 4 * kFrameMicros), 1);
}
