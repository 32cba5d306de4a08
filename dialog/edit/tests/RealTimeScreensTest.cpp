// SLIP, LISTEN, VARISPEED, ENTER TIME, PLUS, MINUS and CALC from the main
// screen: what each screen shows, what it hands the controller, and the
// slips, speeds and positions they leave.
#include <gtest/gtest.h>

#include <string>

#include "dialog/edit/SlipDialog.h"
#include "dialog/edit/TimeEntryDialogs.h"
#include "dialog/edit/VariSpeedDialog.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/edit/tests/TakeFixture.h"
#include "engine/QD6.h"

namespace real_time_screens_test {
using namespace edittest;

namespace {

constexpr unsigned kListen = 95, kSlip = 383, kSetSlip = 384, kResetSlip = 385;
constexpr unsigned kVariSpeed = 68, kEnterTime = 90, kCalc = 430;

// A board whose clock runs from 40 to 56 kHz.
class VcoAudio : public controltest::RateAudio {
 public:
  unsigned long GetMinimumVCOFreq() override { return 40000; }
  unsigned long GetMaximum24TrackVCOFreq() override { return 56000; }
};

class RealTimeScreensTest : public TakeTest {
 protected:
  void SetUp() override {
    TakeTest::SetUp();
    old = theAudio;
    vco = std::make_unique<VcoAudio>();
    controller->Prefs()->VariSpeedUnits(0);
    MORVU_soundMasterFlag = 0;
  }
  void TearDown() override {
    theAudio = old;
    vco.reset();
    MORVU_soundMasterFlag = 0;
    EnterTimeDialog::LastTime(SampleNumber::Invalid());
    TakeTest::TearDown();
  }
  // YES of a question whose NO is preselected.
  void Yes() {
    Key(Buttons::RIGHT);
    Key(Buttons::ENTER);
  }
  int Slip(int track) const { return Song()->SlipSample(track - 1); }
  SlipDialog* Slipping() const { return dynamic_cast<SlipDialog*>(manager->CurDialog()); }

  Audio* old = nullptr;
  std::unique_ptr<VcoAudio> vco;
};

}  // namespace

// A typed amount sets the slip of the selected tracks and ENTER keeps it;
// an uncommitted change goes back on CANCEL, on deselecting and on leaving.
TEST_F(RealTimeScreensTest, SlipMovesOnlyPendingAmountsAndKeepsWhatIsCommitted) {
  Key(kSlip);
  ASSERT_NE(Slipping(), nullptr);
  Screen("SLIP:00:00:00.00", "SELECT A TRACK  ");
  EXPECT_TRUE(Lit(kSlip));
  // No track: the wheel and digits change nothing.
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, 40));
  Type("5");
  EXPECT_EQ(Slip(2), 0);

  Key(2);
  Screen("SLIP:00:00:00.00", "T02:+00:00:00.00");
  Type("100");  // one second, frames first
  Screen("SLIP:00:00:00.00", "T02: 00:01:00.00");
  EXPECT_EQ(Slip(2), 0) << "nothing moves before ENTER";
  Key(Buttons::ENTER);
  EXPECT_EQ(Slip(2), 48000);
  EXPECT_EQ(controller->PendingSlip(1), 48000) << "the tick moves the audio";
  EXPECT_EQ(Slip(1), 0);
  Screen("SLIP:00:00:00.00", "SELECT A TRACK  ");

  // An uncommitted step goes back on CANCEL.
  Key(2);
  Screen("SLIP:00:00:00.00", "T02:+00:01:00.00");
  Key(Buttons::UP);
  int const stepped = Slip(2);
  EXPECT_GT(stepped, 48000);
  Key(Buttons::CANCEL);
  EXPECT_EQ(Slip(2), 48000);
  EXPECT_EQ(controller->PendingSlip(1), 48000);

  // Deselecting a track with an uncommitted change puts it back; the next
  // lowest selected track becomes current.
  Key(5);
  Key(2);
  Key(Buttons::PLUS);
  Type("10");  // ten frames at 30
  Key(Buttons::ENTER);
  EXPECT_EQ(Slip(2), 48000 + 16000);
  EXPECT_EQ(Slip(5), 16000);
  Key(2);
  Key(5);
  Key(Buttons::MINUS);
  Type("5");
  Send(MorvuEvent(MorvuEvent::kRelease, Buttons::MINUS));
  Key(Buttons::ENTER);
  EXPECT_EQ(Slip(2), 48000 + 16000 - 8000);
  EXPECT_EQ(Slip(5), 16000 - 8000);
  Key(2);
  Key(5);
  Key(Buttons::UP);
  EXPECT_NE(Slip(5), 8000);
  Key(5);  // deselected: back; track 2 current again
  EXPECT_EQ(Slip(5), 8000);
  EXPECT_EQ(Slipping()->CurrentTrack(), 1);
  Key(Buttons::UP);
  EXPECT_NE(Slip(2), 56000);
  // SLIP leaves, undoing what was not kept.
  Key(kSlip);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Slip(2), 56000);
  EXPECT_EQ(Slip(5), 8000);
  EXPECT_FALSE(Lit(kSlip));
}

// SET SLIP makes the slipped place the tracks' zero without moving audio;
// RESET SLIP moves them back to no slip. Both ask about the tracks first.
TEST_F(RealTimeScreensTest, SetAndResetSlipAskNamingTheTracks) {
  for (int t : {2, 5}) Song()->SlipSample(t - 1, 960);
  Key(kSlip);
  Key(2);
  Key(5);
  Key(kSetSlip);
  Screen("MAKE SLIP PERM? ", "25        NO YES");
  EXPECT_EQ(Slipping(), nullptr);
  Key(Buttons::ENTER);  // NO
  EXPECT_EQ(Slip(2), 960);
  Key(kResetSlip);
  Screen("RESET SLIP?     ", "25        NO YES");
  Yes();
  EXPECT_EQ(Slip(2), 0);
  EXPECT_EQ(Slip(5), 0);
  EXPECT_EQ(controller->PendingSlip(1), -960);
  EXPECT_EQ(controller->PendingSlip(4), -960);
  EXPECT_TRUE(Slipping()->Selected().IsZero());

  Song()->SlipSample(1, 480);
  Song()->SlipSample(11, 480);
  Key(2);
  Key(12);
  Key(kSetSlip);
  Screen("MAKE SLIP PERM? ", "2 TRACKS  NO YES");
  Yes();
  EXPECT_EQ(Slip(2), 0);
  EXPECT_EQ(Slip(12), 0);
  EXPECT_EQ(controller->PendingSlip(1), -960) << "no audio moved";
  EXPECT_EQ(Slipping()->SavedSlip(1), 0);
  Key(kSlip);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Slip(2), 0);
}

// LISTEN plays the clipboard in place of the tracks until it is pressed
// again, and ends by itself once stopped past the clipboard's end.
TEST_F(RealTimeScreensTest, ListenAuditionsTheClipboard) {
  Key(kListen);
  Screen("NOTHING IN CLIP ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  Marks(2, 5);
  Key(kCopy);
  Key(1);
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain());

  int const before = Commands("Listen");
  Key(kListen);
  EXPECT_EQ(Commands("Listen"), before + 1);
  DialogTicks(1);
  EXPECT_EQ(Row1().substr(0, 7), "CLP:IN ") << "at the song's start";
  Key(kListen);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("Listen"), before + 2);

  Key(kListen);
  SampleNumber past = At(4);
  controller->GotoSample(&past, 0);
  DialogTicks(1);
  EXPECT_TRUE(OnMain()) << "stopped past the 3 s clipboard";
  EXPECT_EQ(Commands("Listen"), before + 4);
}

// Turning the factor applies it at once: the engine plays at the factor's
// frequency. Units switch keeping the speed; accepting forces varispeed on.
TEST_F(RealTimeScreensTest, VarispeedSetsTheEnginesSpeedLive) {
  Song()->VariSpeedFactor(500);
  Song()->VariSpeedFlag(0);
  Key(kVariSpeed);
  Screen("V-SPEED:+005.00%", "UNITS: PERCENT  ");
  Key(Buttons::UP);
  EXPECT_EQ(Song()->VariSpeedFactor(), 501);
  EXPECT_EQ(Song()->VariSpeedFlag(), 1);
  EXPECT_EQ(engine->PlaySpeed(), 48000ul + 48000ul * 501 / 10000);
  // While it plays, every step reaches the engine.
  ASSERT_EQ(controller->Play(1, controltest::kNow), 0);
  Key(Buttons::DOWN);
  EXPECT_EQ(engine->PlaySpeed(), 50400ul);
  ASSERT_EQ(controller->Stop(), 0);
  // To cents and back: 1200 log2(1.05) + 0.5 truncates to 84; 84 cents
  // are 4.97 %.
  Key(Buttons::FASTFWD_FP);
  Key(Buttons::UP);
  Screen("V-SPEED:  +0084c", "UNITS: CENTS    ");
  EXPECT_EQ(controller->Prefs()->VariSpeedUnits(), 1);
  Key(Buttons::DOWN);
  Screen("V-SPEED:+004.97%", "UNITS: PERCENT  ");
  // Typed digits wait for ENTER; one that would pass the engine's top
  // speed (51 kHz, 6.25 %, on this board) is not taken.
  ASSERT_EQ(controller->FreqToFactor(engine->MaxVariSpeedRate()), 625);
  Key(Buttons::REWIND_FP);
  Type("6009");
  Screen("V-SPEED:+006.00%", "UNITS: PERCENT  ");
  EXPECT_EQ(Song()->VariSpeedFactor(), 497);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->VariSpeedFactor(), 600);
  EXPECT_EQ(engine->PlaySpeed(), 50880ul);

  // VARISPEED twice toggles varispeed off, and on again.
  Key(kVariSpeed);
  Key(kVariSpeed);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->VariSpeedFlag(), 0);
  EXPECT_EQ(engine->PlaySpeed(), 48000ul);
  Key(kVariSpeed);
  Key(kVariSpeed);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->VariSpeedFlag(), 1);
}

// The SoundMaster entry: MINUS 2 5 0 ENTER is -2.50 %.
TEST_F(RealTimeScreensTest, SoundMasterEntryTakesTheFactorFromTheDigits) {
  MORVU_soundMasterFlag = 1;
  controller->Prefs()->VariSpeedUnits(1);
  Key(kVariSpeed);
  Key(Buttons::MINUS);
  Type("250");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->Prefs()->VariSpeedUnits(), 0);
  EXPECT_EQ(Song()->VariSpeedFactor(), -250);
  EXPECT_EQ(Song()->VariSpeedFlag(), 1);
  EXPECT_EQ(engine->PlaySpeed(), 46800ul);
}

// ENTER TIME offers the last time entered; a digit first starts afresh.
TEST_F(RealTimeScreensTest, EnterTimeLocatesAndRemembersTheTime) {
  Key(kEnterTime);
  EXPECT_EQ(Row1(), "00:00:00:00.00  ");
  Type("500");
  EXPECT_EQ(Row1(), "00:00:05:00.00  ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  DialogTicks(1);
  EXPECT_EQ(controller->CurSample(), At(5));
  Key(kEnterTime);
  EXPECT_EQ(Row1(), "00:00:05:00.00  ");
  Key(Buttons::PLUS);
  Type("100");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << "the offset screen closes its opener too";
  DialogTicks(1);
  EXPECT_EQ(controller->CurSample(), At(6));
}

// PLUS and MINUS at each timecode rate: the offset typed in the rate's
// frames, and at the drop-frame rates the labels that skip frames 0 and 1
// at each minute but every tenth.
TEST_F(RealTimeScreensTest, OffsetsAddAndSubtractAtEveryTimecodeRate) {
  struct Case {
    int code;
    char const* typed;
    long long samples;  // the offset
  } const cases[] = {
      {0, "112", 72000},  // 1 s 12 frames at 24
      {1, "105", 57600},  // 1 s 5 frames at 25
      {2, "100", 48048},  // 30 frames at 29.97
      {5, "115", 72000},  // 1 s 15 frames at 30
      {6, "100", 48048},  // 24 frames at 23.976
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(controller->SmpteRate(c.code), 0);
    SampleNumber base = At(2);
    controller->GotoSample(&base, 0);
    DialogTicks(1);
    Key(Buttons::PLUS);
    Type(c.typed);
    Key(Buttons::ENTER);
    ASSERT_TRUE(OnMain());
    DialogTicks(1);
    EXPECT_EQ(controller->CurSample().Sample(), At(2).Sample() + c.samples);
    Key(Buttons::MINUS);
    Type(c.typed);
    Key(Buttons::ENTER);
    DialogTicks(1);
    EXPECT_EQ(controller->CurSample(), At(2));
  }
  struct Drop {
    int code;
    long long minute;  // the samples of label 00:01:00:02, frame 1800
  } const drops[] = {{4, 2880000}, {3, 2882880}};
  for (Drop const& d : drops) {
    SCOPED_TRACE(d.code);
    ASSERT_EQ(controller->SmpteRate(d.code), 0);
    Key(kEnterTime);
    Type("10002");
    Key(Buttons::ENTER);
    DialogTicks(1);
    EXPECT_EQ(controller->CurSample().Sample(), controltest::kZero + d.minute);
    Key(Buttons::MINUS);
    Type("2");
    Key(Buttons::ENTER);
    DialogTicks(1);
    EXPECT_EQ(Row0().substr(0, 11), "00;00;59;28") << "two frames back";
  }
}

// The calculator stores the difference of the two times as the offset.
TEST_F(RealTimeScreensTest, CalculatorStoresTheDifferenceAsTheSyncOffset) {
  SampleNumber at = At(3);
  controller->GotoSample(&at, 0);
  DialogTicks(1);
  Key(kCalc);
  Screen("00:00:03:00.00  ", "00:00:00:00.00EX");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->SyncOffset().Sample(), 3 * kSamplesASecond);
  EXPECT_EQ(Song()->SyncSignFlag(), 0);
  // Equal times: offset 0, sign 0.
  SampleNumber zero = At(0);
  controller->GotoSample(&zero, 0);
  DialogTicks(1);
  Key(kCalc);
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->SyncOffset().Sample(), 0);
  EXPECT_EQ(Song()->SyncSignFlag(), 0);
}

}  // namespace real_time_screens_test
