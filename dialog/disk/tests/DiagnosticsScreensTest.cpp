// The service screens driven by keys and ticks: the meter, lamp and key
// tests read back through the display model, the debug switches and the
// debug viewer, the engine switches, the input level, the key-log screens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Drivers/sync/SMPTEIn.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/disk/DebugDialogs.h"
#include "dialog/disk/EngineTestDialogs.h"
#include "dialog/disk/KeylogDialogs.h"
#include "dialog/disk/PanelTestDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/disk/tests/MeterBridgeFixture.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"

namespace diagnostics_screens_test {
using namespace dialogtest;

namespace {

using disktest::kDark;

class Screens : public disktest::MeterBridgeTest {
 protected:
  void SetUp() override {
    MeterBridgeTest::SetUp();
    manly = MORVU_kp4ManlyFlag;
  }
  void TearDown() override {
    MORVU_kp4ManlyFlag = manly;
    for (auto& level : QD6_PeakLevel) level.store(0);
    MeterBridgeTest::TearDown();
  }
  TrackMeters* Meters() { return display->Meters(); }
  // Columns other than c show nothing.
  void OthersDark(int c) {
    for (int t = 0; t < 24; t++) {
      if (t == c) continue;
      EXPECT_EQ(Meters()->Bitmask(t), kDark) << "meter " << t + 1;
      unsigned const n = static_cast<unsigned>(t) + 1;
      for (unsigned code : {331 + n, 235 + n, 187 + n, n, 283 + n})
        EXPECT_FALSE(Lit(code)) << "lamp " << code;
    }
  }

  int manly = 0;
};

}  // namespace

TEST_F(Screens, MeterTestLightsEachElementOfAColumnInTurn) {
  auto* test = Show(new MeterTestDialog(0));
  EXPECT_EQ(Row1(), "1-ROW  R:01 TK01");
  // STOP stops the sweep; three more steps reach 1-LED.
  for (int i = 0; i < 4; i++) Key(Buttons::STOP);
  ASSERT_EQ(test->Mode(), 0);
  ASSERT_FALSE(test->Sweeping());
  EXPECT_EQ(display->BitmaskFlag(), 1);
  // Column 5: rows 0 to 3 the EDIT, SOLO, INPUT, and TRACK with ARM lamps;
  // rows 4 up the meter's segments from the bottom, the clip lamp last.
  for (int i = 0; i < 4; i++) Key(Buttons::RIGHT);
  for (int row = 0; row < MeterTestDialog::kRows; row++) {
    SCOPED_TRACE("row " + std::to_string(row));
    DialogTicks(1);
    char line[20];
    std::snprintf(line, sizeof line, "1-LED  R:%02d TK05", row + 1);
    EXPECT_EQ(Row1(), line);
    EXPECT_EQ(Lit(336), row == 0);
    EXPECT_EQ(Lit(240), row == 1);
    EXPECT_EQ(Lit(192), row == 2);
    EXPECT_EQ(Lit(5), row == 3);
    EXPECT_EQ(Lit(288), row == 3);
    unsigned long const lit = row < 4 ? 0 : 1ul << std::min(row - 4, 20);
    EXPECT_EQ(Meters()->Bitmask(4), kDark & ~lit);
    OthersDark(4);
    Key(Buttons::UP);
  }
  EXPECT_EQ(test->Row(), 0);  // UP wraps from 26 to 1
  // The column wraps at the 24 tracks.
  for (int i = 0; i < 5; i++) Key(Buttons::LEFT);
  DialogTicks(1);
  EXPECT_EQ(Row1(), "1-LED  R:01 TK24");
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(Meters()->BallisticsFlag(), 1);
}

TEST_F(Screens, MeterTestSweepsRowsThenColumnsThenAllColumns) {
  auto* test = Show(new MeterTestDialog(0));
  std::vector<std::string> shown;
  // A step every fifth tick.
  for (int step = 0; step < 26 + 26 + 24 + 24 + 3; step++) {
    DialogTicks(5);
    shown.push_back(Row1());
  }
  // Each shows the pattern drawn before that tick's step.
  EXPECT_EQ(shown[0], "1-ROW  R:01 TK01");
  EXPECT_EQ(shown[1], "1-ROW  R:02 TK01");
  EXPECT_EQ(shown[25], "1-ROW  R:26 TK01");
  EXPECT_EQ(shown[26], "1-ROW  R:26 TK01");  // the turn
  EXPECT_EQ(shown[51], "1-ROW  R:01 TK01");
  EXPECT_EQ(shown[52], "1-COL  R:26 TK01");
  EXPECT_EQ(shown[75], "1-COL  R:26 TK24");
  EXPECT_EQ(shown[76], "1-COL  R:26 TK24");
  EXPECT_EQ(shown[99], "1-COL  R:26 TK01");
  EXPECT_EQ(shown[100], "ALLCOL R:01 TK01");
  EXPECT_EQ(test->Mode(), 3);
  // In 1-ROW every meter shows the row's segment as its peak.
  Key(Buttons::PLAY);
  EXPECT_EQ(test->Mode(), 1);
  for (int i = 0; i < 4; i++) Key(Buttons::UP);  // the sweep still runs: row 5
  DialogTicks(1);
  for (int t = 0; t < 24; t++) EXPECT_EQ(Meters()->Bitmask(t), kDark & ~1ul) << t;
  Key(Buttons::STOP);
  for (int i = 0; i < 21; i++) Key(Buttons::UP);  // row 26, the clip lamp
  DialogTicks(1);
  for (int t = 0; t < 24; t++) EXPECT_EQ(Meters()->Bitmask(t), kDark & ~(1ul << 20)) << t;
  // ALLCOL: every meter a full bar and all four lamp rows.
  Key(Buttons::STOP);
  Key(Buttons::STOP);
  DialogTicks(1);
  EXPECT_EQ(Row1(), "ALLCOL R:26 TK01");
  for (int t = 0; t < 24; t++) {
    EXPECT_EQ(Meters()->Bitmask(t), 0ul) << t;
    EXPECT_TRUE(Lit(332 + static_cast<unsigned>(t)));
    EXPECT_TRUE(Lit(284 + static_cast<unsigned>(t)));
  }
  Key(Buttons::MENUESC_FP);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

TEST_F(Screens, LampTestOnTheKp4) {
  MORVU_kp4ManlyFlag = 0;
  display->Reset();
  auto* test = Show(new LedTestDialog(0));
  ASSERT_EQ(test->Rows(), 7);
  EXPECT_EQ(Row0(), "LEDS: ALL ON    ");
  DialogTicks(1);
  // Every lamp of the table is lit in the model.
  for (int r = 0; r < test->Rows(); r++)
    for (unsigned code : test->TableRow(r)) {
      ASSERT_NE(code, 0u);
      EXPECT_TRUE(Lit(code)) << Buttons::name[code];
    }
  Key(Buttons::STOP);  // the sweep stops
  Key(Buttons::STOP);
  Key(Buttons::STOP);
  Key(Buttons::STOP);
  Key(Buttons::STOP);  // 1 LED
  for (int i = 0; i < 8; i++) Key(Buttons::RIGHT);
  DialogTicks(1);
  EXPECT_EQ(Row0(), "LEDS: 1 LED     ");
  EXPECT_EQ(Row1(), "R01 C09 REC SAFE");
  EXPECT_TRUE(Lit(DIAG_ButtonCode("REC SAFE")));
  EXPECT_FALSE(Lit(DIAG_ButtonCode("TRACK 8")));
  // Up from row 1 to the last row, then row 6 with its seven lamps: the
  // column follows to its last.
  Key(Buttons::UP);
  Key(Buttons::UP);
  DialogTicks(1);
  EXPECT_EQ(Row1(), "R06 C07 SHUTTLE ");
  Key(Buttons::RIGHT);  // wraps to the first
  DialogTicks(1);
  EXPECT_EQ(Row1(), "R06 C01 REWIND  ");
  EXPECT_TRUE(Lit(DIAG_ButtonCode("REWIND")));
  EXPECT_FALSE(Lit(DIAG_ButtonCode("SHUTTLE")));
  Key(Buttons::CANCEL);
}

TEST_F(Screens, LampSweepRunsEachRowUpAndDownThenEachLampOfARow) {
  MORVU_kp4ManlyFlag = 0;
  auto* test = Show(new LedTestDialog(0));
  int const rows = test->Rows();
  ASSERT_GT(rows, 1);
  struct At {
    int mode, row, column;
    bool operator==(At const&) const = default;
  };
  std::vector<At> seen{{test->Mode(), test->Row(), test->Column()}};
  auto Steps = [&](int n) {
    for (int i = 0; i < n; i++) {
      DialogTicks(5);  // a step every fifth tick
      seen.push_back({test->Mode(), test->Row(), test->Column()});
    }
    return seen.back();
  };
  // The first three modes: the rows up, a step at the top, down, and a step
  // to the next mode.
  for (int mode = 0; mode < 3; mode++) {
    EXPECT_EQ(Steps(rows - 1), (At{mode, rows - 1, 0})) << mode;
    EXPECT_EQ(Steps(1), (At{mode, rows - 1, 0})) << "the turn, " << mode;
    EXPECT_EQ(Steps(rows - 1), (At{mode, 0, 0})) << mode;
    EXPECT_EQ(Steps(1), (At{mode + 1, 0, 0})) << mode;
  }
  // 1 ROW and 1 LED: along each row's lamps and back, then the next row.
  for (int mode = 3; mode < 5; mode++)
    for (int r = 0; r < rows; r++) {
      int const last = static_cast<int>(test->TableRow(r).size()) - 1;
      EXPECT_EQ(Steps(last), (At{mode, r, last})) << mode << " row " << r;
      EXPECT_EQ(Steps(1), (At{mode, r, last})) << "the turn, " << mode << " row " << r;
      EXPECT_EQ(Steps(last), (At{mode, r, 0})) << mode << " row " << r;
      At const next = r + 1 < rows ? At{mode, r + 1, 0} : At{(mode + 1) % 5, 0, 0};
      EXPECT_EQ(Steps(1), next) << mode << " row " << r;
    }
  Key(Buttons::CANCEL);
}

TEST_F(Screens, KeyTestCountsEachKeyOnce) {
  MORVU_kp4ManlyFlag = 0;
  auto* test = Show(new KeyTestDialog(0));
  EXPECT_EQ(Row0(), "111/111 REMAIN  ");
  EXPECT_EQ(Row1(), "001:TRACK 1     ");
  Key(1);
  EXPECT_EQ(Row0(), "110/111 REMAIN  ");
  Key(1);  // counted once
  EXPECT_EQ(test->Remaining(), 110);
  Key(30);  // TRACK 30: not on this remote
  EXPECT_EQ(test->Remaining(), 110);
  Key(Buttons::MENUPREV);  // counted, and the test stays
  EXPECT_EQ(manager->CurDialog(), test);
  EXPECT_EQ(Row0(), "109/111 REMAIN  ");
  // The rest, in table order; the last one closes the test.
  std::vector<unsigned> rest;
  for (char const* name :
       {"TRACK 2", "REC SAFE", "SHUTTLE", "MARK IN", "MARK OUT", "#", "&", "SPACE", "ENTER TIME"})
    rest.push_back(DIAG_ButtonCode(name));
  for (unsigned code : rest) Key(code);
  EXPECT_EQ(test->Remaining(), 100);
  for (unsigned code = 1; code < Buttons::kCodes; code++) {
    if (code == Buttons::MENUESC_FP || code == Buttons::SHIFT || code == Buttons::CANCEL) continue;
    if (manager->CurDialog() != test) break;
    Key(code);
  }
  EXPECT_EQ(test->Remaining(), 2);  // SHIFT and CANCEL
  Key(Buttons::CANCEL);
  Key(Buttons::SHIFT);
  EXPECT_EQ(Row0(), "ALL KEYS TEST OK");
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

TEST_F(Screens, KeyTablesNameEveryKeyOnce) {
  for (int manlyFlag : {0, 1}) {
    MORVU_kp4ManlyFlag = manlyFlag;
    auto* test = Show(new KeyTestDialog(0));
    EXPECT_EQ(test->TableLength(), manlyFlag != 0 ? 167 : 111);
    EXPECT_EQ(test->Remaining(), test->TableLength());  // no unknown or repeated name
    Key(Buttons::MENUESC_FP);
    EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  }
}

TEST_F(Screens, ConfigureDebugSetsTheSwitchesAndTheListSize) {
  unsigned const lines = RTXTextDebug::DebugOnScreenSize();
  int const debug = RTXDebug::DebugFlag();
  RTXTextDebug::DebugOnScreenSize(20000);
  RTXDebug::DebugFlag(1);
  FILESYS_DebugFlag = 1;
  MORVU_syncDebugFlag = 0;
  MORVU_pb9DebugFlag = 0;
  auto* dialog = Show(new ConfigureDebugDialog(0));
  EXPECT_EQ(Row0(), "SYSTEM:\x7F  SCSI:Y");
  EXPECT_EQ(Row1(), "LIN:020K  SYNC:N");
  // SCSI N, 005 thousand lines, SYNC Y.
  Key(Buttons::RIGHT);
  Key(Letter('N'));
  Key(Buttons::RIGHT);
  for (int d : {0, 0, 5}) Key(Digit(d));
  Key(Buttons::RIGHT);
  Key(Letter('Y'));
  EXPECT_EQ(std::string(dialog->Selection()), "SYSTEM:Y  SCSI:N\nBUF:005K  SYNC:Y");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "ERASE EXCESS    ");
  Key(Buttons::LEFT);  // NO
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "NO BUFFER CHANGE");
  EXPECT_EQ(RTXTextDebug::DebugOnScreenSize(), 20000u);
  EXPECT_EQ(FILESYS_DebugFlag, 0);
  EXPECT_EQ(MORVU_syncDebugFlag, 1);
  EXPECT_EQ(MORVU_pb9DebugFlag, 1);  // follows the SYNC switch
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());

  Show(new ConfigureDebugDialog(0));
  Key(Buttons::RIGHT);
  Key(Buttons::RIGHT);
  for (int d : {0, 0, 5}) Key(Digit(d));
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // YES
  EXPECT_EQ(RTXTextDebug::DebugOnScreenSize(), 5000u);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  // The same size asks nothing.
  Show(new ConfigureDebugDialog(0));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(RTXTextDebug::DebugOnScreenSize(), 5000u);

  RTXTextDebug::DebugOnScreenSize(lines);
  RTXDebug::DebugFlag(debug);
  FILESYS_DebugFlag = 0;
  MORVU_syncDebugFlag = 0;
  MORVU_pb9DebugFlag = 0;
}

TEST_F(Screens, DebugViewerScrollsTheCapturedLines) {
  RTXDebug::CaptureSize(0, 0);
  Show(new ShowDebugDialog(0));
  EXPECT_EQ(Row0(), "DEBUG DISABLED  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());

  RTXDebug::CaptureSize(1, 0);
  for (char const* line :
       {"first line\n", "second line\n", "third line is long enough to scroll\n"})
    RTXDebug::CaptureAdd(line);
  auto* viewer = Show(new ShowDebugDialog(0));
  EXPECT_EQ(Row0(), "second line     ");
  EXPECT_EQ(Row1(), "third line is lo");
  Key(Buttons::UP);
  EXPECT_EQ(Row0(), "first line      ");
  EXPECT_EQ(Row1(), "second line     ");
  Key(Buttons::UP);  // the first line goes to the bottom row
  EXPECT_EQ(Row0(), "                ");
  EXPECT_EQ(Row1(), "first line      ");
  Key(Buttons::UP);  // nothing older
  EXPECT_EQ(Row1(), "first line      ");
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, 3));  // three units forward: nothing
  EXPECT_EQ(Row1(), "first line      ");
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, 4));
  EXPECT_EQ(Row0(), "first line      ");
  EXPECT_EQ(Row1(), "second line     ");
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(-3)));  // one line back
  EXPECT_EQ(Row1(), "first line      ");
  Key(Buttons::STOP_FP);  // the end
  for (int i = 0; i < 12; i++) Key(Buttons::RIGHT);
  EXPECT_EQ(Row0(), "                ");  // shorter than the offset
  EXPECT_EQ(Row1(), "s long enough to");
  for (int i = 0; i < 300; i++) Key(Buttons::RIGHT);
  EXPECT_EQ(viewer->Offset(), ShowDebugDialog::kMaxOffset);
  Key(Buttons::PLAY_FP);  // the start
  EXPECT_EQ(Row0(), "first line      ");
  EXPECT_EQ(Row1(), "second line     ");
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  RTXDebug::CaptureReset();
}

TEST_F(Screens, EngineSwitchesGoToTheControllerOnlyWhenChanged) {
  int const stress = MORVU_stressFlag, seamless = MORVU_seemlessTracks;
  MORVU_stressFlag = 0;
  MORVU_seemlessTracks = 12;
  controller->TraceFlag(1);
  Show(new SeamlessTracksDialog(0));
  EXPECT_EQ(Row1(), "    1\x7F TRACKS   ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("SeamlessTracks"), 0);
  Show(new SeamlessTracksDialog(0));
  Key(Digit(1));
  Key(Digit(6));
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("SeamlessTracks"), 1);
  EXPECT_EQ(MORVU_seemlessTracks, 16);

  Show(new StressTestDialog(0));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("StressTest"), 1);
  EXPECT_EQ(MORVU_stressFlag, 1);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  MORVU_stressFlag = stress;
  MORVU_seemlessTracks = seamless;
}

TEST_F(Screens, InputLevelReadsThePeakWordInEachFormat) {
  struct Case {
    int32_t word;
    char const* dec;
    char const* hex;
    char const* db;
  } const cases[] = {
      {0x7FFFFF00, "PEAK:  08388606 ", "PEAK:  7ffffeH  ", "PEAK: -000.000  "},
      {0x000000FF, "PEAK:  00000000 ", "PEAK:  000000H  ", "PEAK: BelowRange"},
      // 838860 (-20 dBFS) and 83886 (-40 dBFS), lowest bit cleared.
      {838861 << 8, "PEAK:  00838860 ", "PEAK:  0cccccH  ", "PEAK: -020.000  "},
      {83886 << 8, "PEAK:  00083886 ", "PEAK:  0147aeH  ", "PEAK: -040.000  "},
  };
  auto* dialog = Show(new AudioInMeasureDialog(0));
  EXPECT_TRUE(Lit(1));
  EXPECT_TRUE(Lit(332));
  for (Case const& c : cases) {
    QD6_PeakLevel[0].store(c.word);
    char text[24];
    AudioInMeasureDialog::Reading(AudioInMeasureDialog::PeakValue(1), 0, text, sizeof text);
    EXPECT_EQ("PEAK:" + std::string(text), c.dec);
    dialog->DisplayFormat(1);
    AudioInMeasureDialog::Reading(AudioInMeasureDialog::PeakValue(1), 1, text, sizeof text);
    EXPECT_EQ("PEAK:" + std::string(text), c.hex);
    DialogTicks(1);  // every tick reads the word again
    AudioInMeasureDialog::Reading(AudioInMeasureDialog::PeakValue(1), 2, text, sizeof text);
    EXPECT_EQ("PEAK:" + std::string(text), c.db);
  }
  // dBFS on the screen, refreshed on the tick.
  QD6_PeakLevel[0].store(838861 << 8);
  Key(Buttons::RIGHT);
  Key(Letter('D'));  // DEC
  DialogTicks(1);
  EXPECT_EQ(Row1(), "PEAK:  00838860 ");
  Key(Letter('D'));  // dBFS
  DialogTicks(1);
  EXPECT_EQ(Row1(), "PEAK: -020.000  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

}  // namespace diagnostics_screens_test
