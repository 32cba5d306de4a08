// The sync card's MIDI time code logic on the MIDI line: quarter frames
// written to the line's far end (as an outside MIDI program does) drive the
// MIDI frame trigger and, while the freewheel follows MTC, the clock chip's
// reference, measured well even when the driver looks at the line late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"

namespace {

class SyncCardMtcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::Get().SetVirtual(1000000);
    chip = sim::spc::InstallClockChip();
    ASSERT_EQ(sim::spc::InstallSyncCard({.kind = Kind()}), B_OK);
    card = sim::spc::InstalledSyncCard();
    fd =
        dev_open(Kind() == 2 ? sim::spc::SyncCard::kHn5Path : sim::spc::SyncCard::kSpcPath, O_RDWR);
    ASSERT_GE(fd, 0);
    // The receive interrupt on, so the driver's ring takes what comes in.
    uint32_t ier[3] = {6, 1, 1};
    ASSERT_EQ(dev_ioctl(fd, 34, ier, sizeof ier), B_OK);
    peer = ::open(card->UartFarEnd(6).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0);
    termios t{};
    tcgetattr(peer, &t);
    cfmakeraw(&t);
    tcsetattr(peer, TCSANOW, &t);
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
    if (fd >= 0) dev_close(fd);
    card.reset();
    sim::spc::RemoveSyncCard();
    chip.reset();
    sim::spc::RemoveClockChip();
    platform::Clock::Get().SetReal();
  }
  virtual int Kind() const { return 1; }
  void Register(uint32_t address, uint32_t value) {
    uint32_t w[2] = {address, value};
    ASSERT_EQ(dev_ioctl(fd, 17, w, sizeof w), B_OK);
  }
  // A quarter frame put on the line at `at`, taken by the card `late` after.
  bigtime_t QuarterFrame(bigtime_t at, bigtime_t late = 0) {
    platform::Clock::Get().AdvanceTo(at);
    unsigned char const bytes[] = {0xF8, 0xF1, static_cast<unsigned char>(sent++ % 8 << 4)};
    EXPECT_EQ(::write(peer, bytes, sizeof bytes), 3);
    platform::Clock::Get().AdvanceTo(at + late);
    card->LineReady(6);
    return at + late;
  }
  static bigtime_t Now() { return platform::Clock::Get().Now(); }
  // The reference the chip's PLL sees on source 2 (the freewheel).
  double FreewheelReference() {
    chip->Write(0, 0, 2);
    return chip->SampleRateHz() * 256 / chip->Ratio();
  }

  std::shared_ptr<sim::spc::ClockChip> chip;
  std::shared_ptr<sim::spc::SyncCard> card;
  int fd = -1, peer = -1;
  long sent = 0;
};

TEST_F(SyncCardMtcTest, TheFrameTriggerPulsesOnceAtTheNextQuarterFrame) {
  Register(300, 0x07);  // disabled, from MTC
  bigtime_t t = QuarterFrame(Now() + 8333);
  EXPECT_EQ(card->LastFramePulse(0, Now()), -1);
  Register(300, 0x04);  // byte-triggered
  bigtime_t const armed = Now();
  t = QuarterFrame(t + 8333, 500);
  EXPECT_EQ(card->LastFramePulse(armed, Now()), t) << "at the quarter frame's status byte";
  QuarterFrame(t + 8333);
  EXPECT_EQ(card->LastFramePulse(t, Now()), -1) << "once only";
  Register(300, 0x04);  // set again: armed again
  bigtime_t const again = QuarterFrame(Now() + 8333);
  EXPECT_EQ(card->LastFramePulse(t, Now()), again);
  Register(300, 0x00);  // byte-triggered from MIDI sync: not from MTC
  bigtime_t const other = Now();
  QuarterFrame(Now() + 8333);
  EXPECT_EQ(card->LastFramePulse(other, Now()), -1);
}

// The second-generation card: no FPGA to load before the freewheel control
// (its address 0) takes a write.
class Hn5MtcTest : public SyncCardMtcTest {
 protected:
  int Kind() const override { return 2; }
};

TEST_F(Hn5MtcTest, TheFreewheelFollowsTheMeasuredQuarterFrameRate) {
  Register(0, 0x33);  // the freewheel follows timecode, as after reset
  chip->SetReference(2, 1000);
  // 30 frames 0.1 % fast, 120.12 quarter frames a second; the driver
  // looks at the line up to 3.4 ms late.
  double const hz = 120 * 1.001;
  bigtime_t const start = Now();
  for (long k = 1; k <= 240; ++k)
    QuarterFrame(start + static_cast<bigtime_t>(k * 1e6 / hz), k * 1373 % 3437);
  EXPECT_NEAR(card->MtcQuarterFrameRate(), hz, 0.05) << "a fit, not the span of the window";
  EXPECT_DOUBLE_EQ(FreewheelReference(), 1000) << "the freewheel follows timecode, not MTC";

  Register(0, 0x30);  // the freewheel follows MTC from now on
  EXPECT_NEAR(FreewheelReference(), hz, 0.05);

  // After a pause the measure starts again: 25 frames at their own rate.
  bigtime_t const restart = Now() + 2000000;
  for (long k = 0; k < 100; ++k) QuarterFrame(restart + k * 10000);
  EXPECT_NEAR(card->MtcQuarterFrameRate(), 100, 1e-6);
  EXPECT_NEAR(FreewheelReference(), 100, 1e-6);
}

}  // namespace
