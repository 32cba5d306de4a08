// The time-entry dialogs: the initial time, the exact time given until the
// user edits it, the refusal of an unreadable time, and the transport keys
// of the edit wizards' time screen.
#include <gtest/gtest.h>

#include <string>

#include "dialog/tests/ScriptFixture.h"
#include "control/inc/Controller.h"
#include "dialog/frame/SMPTEDialog.h"
#include "dialog/frame/SMPTETransportDialog.h"
#include "dialog/edit/TransportDialogs.h"
#include "model/LocatePoint.h"
#include "model/Song.h"
#include "dialog/tests/LcdRow.h"

namespace smpte_dialog_test {

using namespace dialogtest;

namespace {

constexpr long long kHour = 3600LL * 48000;
using controltest::kZero;

using dialogtest::Pad;

// Notes the time it is accepted with.
template <typename Base>
class Taker : public Base {
 public:
  template <typename... A>
  explicit Taker(SampleNumber* out, A... a) : Base(a...), out(out) {}
  int Accept() override {
    *out = Base::GetSample();
    return Base::Complete();
  }
  SampleNumber* out;
};

class SMPTEDialogTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    controller->Song()->StartTime(SampleNumber(kZero + kHour));
  }
};

}  // namespace

TEST_F(SMPTEDialogTest, InitialTimeAndRows) {
  struct Case {
    char const* what;
    int offset, timeRow;
    std::string row0, row1;
    long long accepted;
  };
  Case const cases[] = {
      {"a position starts at the song's start", 0, 1, Pad("LOCATE TO:"), Pad("01:00:00:00.00"),
       kZero + kHour},
      {"an offset starts at zero; time row 0 puts the title below", 1, 0, Pad("00:00:00:00.00"),
       Pad("LOCATE TO:"), kZero},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SampleNumber got(-5);
    auto* d = new Taker<SMPTEDialog>(&got, "LOCATE TO:", 0, 0u, 0u, c.timeRow);
    d->OffsetFlag(c.offset);
    Show(d);
    EXPECT_EQ(Row0(), c.row0);
    EXPECT_EQ(Row1(), c.row1);
    Key(Buttons::ENTER);
    EXPECT_EQ(got.Sample(), c.accepted);
    EXPECT_NE(manager->CurDialog(), d);
  }
}

TEST_F(SMPTEDialogTest, SetTimeIsExactUntilEditedAndBadTimesAreRefused) {
  SampleNumber got(-5);
  auto* d = Show(new Taker<SMPTEDialog>(&got, "IN:", 0, 0u, 0u, 1));
  SampleNumber const odd(kZero + kHour + 7);  // between two frames
  d->SetSMPTE(odd);
  Settle();
  EXPECT_EQ(Row1(), Pad("01:00:00:00.00"));
  Key(Buttons::ENTER);
  EXPECT_EQ(got.Sample(), odd.Sample()) << "not rounded to the field";

  d = Show(new Taker<SMPTEDialog>(&got, "IN:", 0, 0u, 0u, 1));
  d->SetSMPTE(odd);
  Settle();
  Run({
      {K(Digit(3)), Pad("IN:"), Pad("01:00:00:03.00")},
  });
  Key(Buttons::ENTER);
  EXPECT_EQ(got.Sample(), kZero + kHour + 3 * 1600) << "read from the field";

  d = Show(new Taker<SMPTEDialog>(&got, "IN:", 0, 0u, 0u, 1));
  got = SampleNumber(-5);
  Run({
      {K(Digit(4)), Pad("IN:"), Pad("01:00:00:04.00")},
      {K(Digit(5)), Pad("IN:"), Pad("01:00:00:45.00")},
      {K(Buttons::ENTER), Pad("INVALID TIME"), Pad("PRESS ANY BUTTON")},
      {K(Buttons::SPACE), Pad("IN:"), Pad("01:00:00:45.00")},
  });
  EXPECT_EQ(got.Sample(), -5) << "not accepted";
  EXPECT_EQ(manager->CurDialog(), d);
  // REWIND and FASTFWD (FP) move within the time on this screen.
  Run({
      {K(Buttons::REWIND_FP), Pad("IN:"), Pad("01:00:0\x7F:45.00")},
      {K(Buttons::DOWN), Pad("IN:"), Pad("00:59:59:45.00")},
  });
}

TEST_F(SMPTEDialogTest, TransportKeysLocateToTheEditedTimeFirst) {
  SampleNumber got(-5);
  auto* d = Show(new Taker<SMPTETransportDialog>(&got, "IN:", "RECALL", 0, 0u, 0u, 1));
  EXPECT_EQ(manager->IsJogTransport(), 1);
  controller->TraceFlag(1);
  Key(Digit(5));
  int const locates = Commands("GotoSample");
  Key(Buttons::PLAY);
  EXPECT_EQ(Commands("GotoSample"), locates + 1) << "to the entered time first";
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_EQ(d->Active(), 1);
  Key(Buttons::STOP);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(d->Active(), 0);
  Key(Buttons::PLAY);
  EXPECT_EQ(Commands("GotoSample"), locates + 1) << "on from where it stopped";
  Key(Buttons::STOP);
  Key(Buttons::UP);
  Key(Buttons::PLAY);
  EXPECT_EQ(Commands("GotoSample"), locates + 2) << "the time was changed again";
  Key(Buttons::ENTER);  // stops the transport before the time is taken
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_NE(manager->CurDialog(), d);
  EXPECT_EQ(got.Sample(), controller->CurSample().Sample());
}

TEST_F(SMPTEDialogTest, TrackSoloWhileHeld) {
  Show(new SMPTETransportDialog("IN:", "RECALL", 0, 0u, 0u, 1));
  controller->TraceFlag(1);
  Key(84);  // TRACK SOLO
  ASSERT_NE(controller->TrackSoloFlag(), 0);
  Press(5);
  EXPECT_EQ(Commands("SetTrackSolo"), 1);
  EXPECT_NE(controller->Solo(4), 0);
  bool lit = false, dark = false;
  for (int i = 0; i < 6; i++) {
    DialogTicks(1);
    (display->Led()->IsLit(5) ? lit : dark) = true;
  }
  EXPECT_TRUE(lit && dark) << "the soloed track's lamp blinks";
  Release(5);
  EXPECT_EQ(Commands("SetTrackSolo"), 2) << "the release unsolos it";
  Key(84);
  EXPECT_EQ(controller->TrackSoloFlag(), 0);
}

// The solo screen runs the transport keys (each under the busy indicator);
// a held wind key runs its wind once, not again on each repeat.
TEST_F(SMPTEDialogTest, TrackSoloScreenRunsTheTransportKeys) {
  auto* d = Show(new TrackSoloDialog(0));
  controller->TraceFlag(1);
  struct Case {
    unsigned key;
    char const* command;
  };
  for (Case c :
       {Case{Buttons::PLAY, "Play"}, Case{Buttons::REVPLAY_FP, "Play"}, Case{Buttons::STOP, "Stop"},
        Case{Buttons::REWIND_FP, "Rewind"}, Case{Buttons::FASTFWD, "FastForward"}}) {
    int const before = Commands(c.command);
    Press(c.key);
    DialogTicks(40);
    Release(c.key);
    EXPECT_EQ(Commands(c.command), before + 1) << c.key;
    EXPECT_EQ(manager->CurDialog(), d) << c.key;
  }
  Key(Buttons::CANCEL);
  EXPECT_NE(manager->CurDialog(), d);
  // A track key solos its track while held; its release closes the screen.
  d = Show(new TrackSoloDialog(0));
  controller->TrackSolo(1, -1);
  ASSERT_NE(controller->TrackSoloFlag(), 0);
  int const soloed = Commands("SetTrackSolo");
  Press(5);
  EXPECT_NE(controller->Solo(4), 0);
  EXPECT_EQ(manager->CurDialog(), d);
  Release(5);
  EXPECT_EQ(Commands("SetTrackSolo"), soloed + 2) << "the release unsolos it";
  EXPECT_NE(manager->CurDialog(), d);
}

// PLUS, MINUS and RECALL LOC open screens that locate the transport (the
// offset screens show the time they start from); back on top, the time
// screen shows where it went.
TEST_F(SMPTEDialogTest, OffsetAndRecallScreensMoveTheTime) {
  controller->Song()->AddPoint(new LocatePoint(SampleNumber(kZero + 2 * kHour), 3, "SCENE"));
  auto* d = Show(new SMPTETransportDialog("IN:", "RECALL", 0, 0u, 0u, 1));
  Run({
      {K(Buttons::PLUS), Pad("01:00:00:00.00"), Pad("00:00:00:00.00")},
      {K(Digit(1)), Pad("01:00:00:00.00"), Pad("00:00:00:01.00")},
      {K(Digit(0)), Pad("01:00:00:00.00"), Pad("00:00:00:10.00")},
      {K(Digit(0)), Pad("01:00:00:00.00"), Pad("00:00:01:00.00")},
      {K(Digit(0)), Pad("01:00:00:00.00"), Pad("00:00:10:00.00")},
  });
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), d);
  DialogTicks(1);
  EXPECT_EQ(controller->CurSample().Sample(), kZero + kHour + 10 * 48000);
  EXPECT_EQ(Row0(), Pad("IN:"));
  // The transport has stopped there: the cursor comes back on.
  EXPECT_EQ(Row1(), Pad("01:00:10:0\x7F.00")) << "the position the screen left";

  Run({
      {K(Buttons::MINUS), Pad("01:00:10:00.00"), Pad("00:00:00:00.00")},
      {K(Digit(1)), Pad("01:00:10:00.00"), Pad("00:00:00:01.00")},
  });
  Key(Buttons::ENTER);
  DialogTicks(1);
  EXPECT_EQ(Row1(), Pad("01:00:09:2\x7F.00"));

  // RECALL LOC under the screen's own label: no point 7 is said for a
  // second, and the time stays; point 3 moves it.
  Run({
      {K(66), Pad("02:00:00:00.00"), Pad("REC:03 SCENE")},
      // An undefined point shows the song's start.
      {K(Digit(0)), Pad("01:00:00:00.00"), Pad("REC:00 UNDEFINED")},
      {K(Digit(7)), Pad("01:00:00:00.00"), Pad("REC:07 UNDEFINED")},
  });
  Key(Buttons::ENTER);
  EXPECT_NE(manager->CurDialog(), d);
  DialogTicks(22);
  EXPECT_EQ(manager->CurDialog(), d);
  EXPECT_EQ(Row1(), Pad("01:00:09:2\x7F.00"));
  Key(66);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), d);
  DialogTicks(1);
  EXPECT_EQ(Row1(), Pad("02:00:00:0\x7F.00"));

  // The strip picks a time between zero and the song's end; the transport
  // stays where it is.
  Do(S(0));
  EXPECT_EQ(Row1(), Pad("00:00:00:00.00"));
  EXPECT_EQ(controller->CurSample().Sample(), kZero + 2 * kHour);
  Key(64);  // MARK LOC accepts the time
  EXPECT_NE(manager->CurDialog(), d);
}

}  // namespace smpte_dialog_test
