#include <algorithm>
#include <atomic>

#include "DialogFixture.h"
#include "dialog/frame/BusyIndicators.h"
#include "platform/kernel/OS.h"

namespace dialogtest {
namespace {

class BusyTest : public DialogTest {
 protected:
  static constexpr int kFirst = LongOpTimer::kFirstExpiry;
  unsigned long Mask() const { return theController->UpdateMask(); }
  // The mask a refresh of the dialog leaves when it starts from mask.
  unsigned long AfterRefresh(Dialog* dialog, unsigned long mask) {
    theController->UpdateMask(mask);
    dialog->Refresh();
    unsigned long const after = Mask();
    theController->UpdateMask(mask);
    return after;
  }
};

TEST_F(BusyTest, ShortOperationLeavesTheLcdAlone) {
  Probe* probe = Open("SHORT");
  theDisplay->Lcd()->WriteString(0, 1, "ROW TWO", 1);
  probe->CursorOn();
  unsigned long const mask = Mask();
  {
    BlinkOpBlock busy(probe);
    EXPECT_EQ(probe->CursorFlag(), 0) << "the cursor hides at once";
    EXPECT_EQ(theLongOpBlock, &busy);
    StepTicks(kFirst - 1);
    EXPECT_EQ(Row1(), "ROW TWO         ");
    EXPECT_FALSE(LongOpTimer::Showing());
  }
  EXPECT_EQ(Row1(), "ROW TWO         ") << "no refresh";
  EXPECT_NE(probe->CursorFlag(), 0);
  EXPECT_EQ(Mask(), mask);
  EXPECT_EQ(theLongOpBlock, nullptr);
}

TEST_F(BusyTest, LongOperationBlinksOnTheSecondRowAndGivesItBack) {
  Probe* probe = Open("LONG");
  unsigned long const mask = Mask() | 2;
  unsigned long const refreshed = AfterRefresh(probe, mask);
  {
    BlinkOpBlock busy;  // the current dialog's
    StepTicks(kFirst);
    EXPECT_EQ(Row1(), "+   WORKING    +");
    EXPECT_TRUE(LongOpTimer::Showing());
    EXPECT_EQ(Mask() & 2, 0u) << "the controller keeps off row 1";
    StepTicks(145);
    EXPECT_EQ(Row1(), "    WORKING     ");
    busy.Printf("    TRACK%2d     ", 12);
    StepTicks(145);
    EXPECT_EQ(Row1(), "+   TRACK12    +");
  }
  EXPECT_EQ(Mask(), refreshed) << "the mask from before, then the dialog's refresh";
  EXPECT_EQ(Row1(), "                ") << "the dialog was refreshed";
  EXPECT_FALSE(LongOpTimer::Showing());
}

TEST_F(BusyTest, NestedBlocksRestoreTheMaskFromBeforeTheOuter) {
  Probe* probe = Open("NEST");
  unsigned long const mask = Mask() | 2;
  unsigned long const refreshed = AfterRefresh(probe, mask);
  BlinkOpBlock outer;
  StepTicks(kFirst);  // the outer indicator shows: row 1 is taken
  {
    BlinkOpBlock inner(nullptr, "INNER");
    EXPECT_EQ(inner.OldMask(), mask);
    StepTicks(kFirst);
  }
  EXPECT_EQ(theLongOpBlock, nullptr) << "although the outer block still runs";
  EXPECT_TRUE(LongOpTimer::Showing()) << "the outer indicator keeps row 1";
  EXPECT_EQ(Mask(), refreshed);
}

TEST_F(BusyTest, TapeMarkRunsOverTheInnerCharacters) {
  Open("TAPE");
  TapeOpBlock tape(nullptr, "    WORKING     ", 1);
  StepTicks(kFirst);
  EXPECT_EQ(Row1(), "` _ WORKING    `");
  for (int i = 0; i < 12; ++i) StepTicks(29);
  EXPECT_EQ(Row1()[14], '_') << "the last inner character: " << Row1();
  StepTicks(29);
  EXPECT_EQ(Row1()[1], '_') << "back to the first inner character: " << Row1();
}

// An engine whose start waits at a gate, so a transport command keeps the
// controller busy as long as the test wants.
class GatedEngine : public controltest::RecordingEngine {
 public:
  GatedEngine() : gate(create_sem(0, "engine gate")) {}
  ~GatedEngine() override { delete_sem(gate); }
  int Go(int direction, unsigned long at) override {
    if (shut.exchange(false)) {
      waiting = true;
      acquire_sem(gate);
      waiting = false;
    }
    return RecordingEngine::Go(direction, at);
  }
  sem_id gate;
  std::atomic<bool> shut{false};
  std::atomic<bool> waiting{false};
};

class BusyCommandTest : public BusyTest {
 protected:
  controltest::CountingEngine* MakeEngine() override { return recorder = gated = new GatedEngine; }
  void TearDown() override {
    if (gated->waiting) release_sem(gated->gate);
    BusyTest::TearDown();
  }
  GatedEngine* gated = nullptr;
};

// A dialog's handler waits for the controller's reply; meanwhile the
// indicator blinks on the second row from the timer task.
TEST_F(BusyCommandTest, IndicatorBlinksWhileAControllerCommandRuns) {
  Probe* probe = Open("PLAYING");
  theDisplay->Lcd()->WriteString(0, 1, "OLD ROW", 1);
  unsigned long const mask = Mask();
  int result = -1;
  probe->steps[Buttons::LETTER_P] = [&](Probe* p, unsigned) {
    BlinkOpBlock busy(p, "  STARTING  ");
    result = theController->Play(1, 0xFFFFFFFF);
    return p->Continue();
  };
  gated->shut = true;
  Press(Buttons::LETTER_P);
  ASSERT_TRUE(gated->waiting) << "the controller is inside the command";
  ASSERT_NE(theLongOpBlock, nullptr);
  StepTicks(kFirst - 1);
  EXPECT_EQ(Row1(), "OLD ROW         ") << "nothing for the first half second";
  StepTicks(1);
  EXPECT_EQ(Row1(), "  + STARTING +  ");
  EXPECT_EQ(Mask() & 2, 0u);
  StepTicks(145);
  EXPECT_EQ(Row1(), "    STARTING    ");
  StepTicks(145);
  EXPECT_EQ(Row1(), "  + STARTING +  ");
  EXPECT_EQ(result, -1) << "the handler still waits";

  release_sem(gated->gate);
  Settle();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(theLongOpBlock, nullptr);
  EXPECT_EQ(Row1(), "                ") << "the dialog drew itself again";
  EXPECT_EQ(Row0(), "PLAYING         ");
  EXPECT_EQ(Mask() & 2, mask & 2) << "the controller has its row back";
  EXPECT_NE(std::find(recorder->calls.begin(), recorder->calls.end(), "Go FOR"),
            recorder->calls.end());
  Release(Buttons::LETTER_P);
}

}  // namespace
}  // namespace dialogtest
