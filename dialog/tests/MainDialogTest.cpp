// The main screen: every key's command or screen, the release and wheel
// handling, the alerts and the CD requests of its tick.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "DialogFixture.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "iface/DVDStatus.h"
#include "dialog/edit/TimeEntryDialogs.h"
#include "dialog/archive/ArchiveDialogs.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/edit/RecallLocDialog.h"
#include "dialog/settings/SettingsDialogs.h"
#include "dialog/system/SystemDialogs.h"
#include "file/scsi/SCSI.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "tests/support/ProcessState.h"

namespace main_dialog_test {

using namespace dialogtest;

namespace {

// These switches are process-wide and outlive a test, so they go back to the values the other
// tests count on. A test may therefore change one without cleaning up, provided the switch is in
// this list. theMorvuLink is not in it: the tests that set it clear it themselves.
testsupport::AtEachTestEnd restoreSwitches([] {
  MORVU_playTicks = 2;
  MORVU_allowEditsFlag = 0;
  MORVU_slipFlag = 0;
  MORVU_soundMasterFlag = 0;
  MORVU_clapperFlag = 0;
  MORVU_kp4ManlyFlag = 1;
  CDplayingFlag = 0;
  CDplayerPendingPlay = 0;
  CDplayerPendingStop = 0;
  // The player is a local of the test that sets it, so the pointer must not survive that test.
  MAINDIAL_cdPlayer = nullptr;
  DVD_status = 0;
  FILESCSI_driveTooLargeFlag = 0;
});

class MainScreenTest : public DialogTest {
 protected:
  Dialog* Top() const { return manager->CurDialog(); }
  // The cast is unchecked and holds only while the manager's main dialog really is a MainDialog.
  MainDialog* Main() const { return static_cast<MainDialog*>(manager->MainDialog()); }
  // Closes whatever the key opened.
  void BackToMain() {
    // Popping one screen at a time copes with any depth, including none. The loop ends only when
    // the main screen is on top, so a screen that refuses to close would hang the test.
    while (!OnMain()) {
      manager->PopDialogs(1);
      Settle();
    }
  }
};

// One key of the main screen: the keys held while it is pressed, what it
// must send to the controller or open, and the LCD afterwards.
struct KeyCase {
  char const* what;
  unsigned code;
  // Pressed in this order before the key itself, and released in the same order after it.
  std::vector<unsigned> held;
  char const* command;           // null: none expected
  std::type_info const* screen;  // null: the main screen stays on top
  // An empty row0 skips the comparison of both rows. An empty row1 beside a filled row0 is still
  // compared, as 16 blanks.
  std::string row0;
  std::string row1;
  // The screen opened and at once covered by its refusal, which closes both.
  bool refused = false;
};

}  // namespace

// All cases run in one session on the same controller, so state carries over from one to the next
// and their order matters. The two REC SAFE cases, for example, press the same key twice, and each
// must send one more command.
TEST_F(MainScreenTest, EveryKeyActsAsItsMapSays) {
  // Each test here that counts commands with Commands() turns the trace on first.
  controller->TraceFlag(1);
  // With this flag at 0 the edit keys bring the CAN'T EDIT message instead of their screens, and
  // the refusals expected below would not appear.
  MORVU_allowEditsFlag = 1;
  // A machine without help documents (the build's are not copied in).
  MORVU_HelpBuildDir("");
  MORVU_ResetHelp();
  auto const shows = [](char const* what, unsigned code, std::type_info const& t, char const* row0,
                        char const* row1) {
    // For keys that open a screen without an expected command: nothing held, no refusal.
    return KeyCase{what, code, {}, nullptr, &t, row0, row1};
  };
  // Without marks or a clipboard the edit screens refuse at once.
  auto const refused = [](char const* what, unsigned code, std::type_info const& t,
                          char const* row0, char const* row1 = "PRESS ANY BUTTON") {
    // The trailing true marks the case as refused, so the texts are those of the message and the
    // type is that of the screen beneath it.
    return KeyCase{what, code, {}, nullptr, &t, row0, row1, true};
  };
  // Texts may be shorter than the LCD row, because the loop pads them to 16 columns before
  // comparing.
  std::vector<KeyCase> const cases = {
      {"TRACK 1 arms", 1, {}, "TrackArm", nullptr, kCounter, kStatus},
      {"SHIFT + TRACK 2 monitors", 2, {Buttons::SHIFT}, "TrackInput", nullptr, kCounter, kStatus},
      {"REC SAFE", Buttons::RECSAFE, {}, "RecSafeFlag", nullptr, kCounter, kStatus},
      {"REC SAFE again", Buttons::RECSAFE, {}, "RecSafeFlag", nullptr, kCounter, kStatus},
      {"REC CLEAR", 83, {}, "RecClear", nullptr, kCounter, kStatus},
      {"ARM ALL", Buttons::ARM_ALL, {}, "ArmAll", nullptr, kCounter, kStatus},
      {"AUTO INPUT", 65, {}, "AutoInputFlag", nullptr, kCounter, kStatus},
      {"AUTO PUNCH saves the prefs", 69, {}, "DirtyState", nullptr, kCounter, kStatus},
      {"SNAP", 380, {}, "DirtyState", nullptr, kCounter, kStatus},
      {"DOWN plays the snippet", Buttons::DOWN, {}, "PlaySnippet", nullptr, kCounter, kStatus},
      {"digit 0 locates to the start",
       Buttons::DIGIT0,
       {},
       "GotoSample",
       nullptr,
       kCounter,
       kStatus},
      {"STOP (FP) is STOP", Buttons::STOP_FP, {}, "Stop", nullptr, kCounter, kStatus},
      // Without mounted disks the export and import refuse at once.
      {"EXPORT",
       488,
       {},
       "DirtyState",
       &typeid(ExportMenuDialog),
       "NO DISKS MOUNTED",
       "PRESS ANY BUTTON",
       true},
      {"IMPORT",
       490,
       {},
       "DirtyState",
       &typeid(ImportFromDialog),
       "NO DISKS MOUNTED",
       "PRESS ANY BUTTON",
       true},
      {"MARK LOC", 64, {}, nullptr, &typeid(MarkLocDialog), kCounter, "LOC:01 MARKING  "},
      {"RECALL LOC", 66, {}, nullptr, &typeid(RecallLocDialog), kCounter, "LOC:IN UNDEFINED"},
      shows("EXT SYNC (FP)", 67, typeid(SyncSourceDialog), "SYNC REFERENCE:", "INTERNAL"),
      shows("EXT SYNC", 98, typeid(SyncSourceDialog), "SYNC REFERENCE:", "INTERNAL"),
      {"EDIT LOC", 71, {}, nullptr, &typeid(ChangeLocDialog), "EDIT DEL NEW SWP", "LOC:"},
      // UNDO, REDO, CUT, COPY, ERASE and PASTE open real screens: EditKeysTest
      // walks them.
      {"MODIFY without an edit",
       74,
       {},
       nullptr,
       &typeid(MessageDialog),
       "NO ACTIVE EDIT  ",
       "PRESS ANY BUTTON"},
      refused("SLIDE", 76, typeid(SlideFromTracksDialog), "IN NOT DEFINED"),
      refused("LOOP", 77, typeid(LoopFromTracksDialog), "IN NOT DEFINED"),
      refused("MOVE", 81, typeid(MoveFromTracksDialog), "IN NOT DEFINED"),
      {"PRE/POSTROLL",
       85,
       {},
       nullptr,
       &typeid(PrePostDialog),
       "PRE ROLL: 00 sec",
       "POST ROLL:02 sec"},
      {"MARK IN", 86, {}, nullptr, &typeid(MarkLocDialog), kCounter, "LOC:IN MARKING  "},
      {"MARK OUT", 87, {}, nullptr, &typeid(MarkLocDialog), kCounter, "LOC:OUT MARKING "},
      {"PULLUP + MARK OUT",
       87,
       {387},
       nullptr,
       &typeid(LFOAMarkerDialog),
       "SET LFOA:",
       "Feet   0:00.0"},
      {"MARK REF", 88, {}, nullptr, &typeid(MarkLocDialog), kCounter, "LOC:SYNC MARKING"},
      {"ENTER TIME", 90, {}, nullptr, &typeid(EnterTimeDialog), "", "00:00:00:00.00"},
      {"PROJECT", 91, {}, nullptr, &typeid(GotoProjectDialog), "PROJ:001", "UNUSED"},
      shows("DIGITAL I/O", 92, typeid(DigitalInputDialog), "DIG IN FORMAT:", "NONE"),
      // A machine without drives: the backup and restore choosers say so.
      {"BACKUP", 93, {}, nullptr, &typeid(BackupToDialog), " ARCHIVE DEVICE", "   NOT FOUND", true},
      refused("LISTEN", 95, typeid(ListenDialog), "NOTHING IN CLIP"),
      shows("OFFSET", 96, typeid(SyncOffsetDialog), "SET SYNC OFFSET:", "00:00:00:00.00+"),
      {"MENU/PREV",
       Buttons::MENUPREV,
       {},
       nullptr,
       &typeid(MenuDialog),
       "MAIN MENU:      ",
       "SYSTEM MENU     "},
      {"B alone", 120, {}, nullptr, nullptr, kCounter, kStatus},
      // A machine without drives: the file manager's chooser says so.
      {"SHIFT + B",
       120,
       {Buttons::SHIFT},
       nullptr,
       &typeid(BrowserDialog),
       " ARCHIVE DEVICE",
       "   NOT FOUND",
       true},
      {"E", 123, {}, nullptr, &typeid(EnableDiskIDDialog), "DISK ID: 0123456", "ENABLE:  YYYYYYY"},
      {"HELP without help",
       522,
       {},
       nullptr,
       &typeid(NoHelpDialog),
       "HELP NOT FOUND  ",
       "PRESS ANY BUTTON"},
      {"L",
       130,
       {},
       nullptr,
       &typeid(MorvuLinkMasterDialog),
       "ENABLE MORVULINK",
       "    NO    YES  "},
      {"MVLINK",
       432,
       {},
       nullptr,
       &typeid(MorvuLinkMasterDialog),
       "ENABLE MORVULINK",
       "    NO    YES  "},
      {"M", 131, {}, nullptr, &typeid(MuteTracksDialog), "MUTE:     TRACKS", "NONE   TRACK ARM"},
      {"N", 132, {}, nullptr, &typeid(TrackNameDialog), "TRACK: 01", ""},
      refused("S", Buttons::LETTER_S, typeid(MorvuLinkSoloDialog), "NOT MORVULINK-ED",
              "CAN'T SOLO UNIT"),
      {"LINK CANCEL",
       171,
       {},
       nullptr,
       &typeid(MorvuLinkCancelDialog),
       "CANCEL MORVULINK",
       "    NO    YES  "},
      {"SLIP", 383, {}, nullptr, &typeid(SlipDialog), "SLIP:00:00:00.00", "SELECT A TRACK"},
      refused("INSERT SPACE", 390, typeid(InsertFromTracksDialog), "IN NOT DEFINED"),
      {"RESTORE",
       411,
       {},
       nullptr,
       &typeid(RestoreFromDialog),
       " ARCHIVE DEVICE",
       "   NOT FOUND",
       true},
      {"SCAN SCSI", 412, {}, nullptr, &typeid(ScanSCSIDialog), "0: UNKNOWN  ????", "NO DEVICE 0"},
      {"COPY PROJ",
       414,
       {},
       nullptr,
       &typeid(CopyLocalProjectDialog),
       "COPY 001 TO 001",
       "             V-2"},
      {"DEL PROJ", 415, {}, nullptr, &typeid(DeleteProjectDialog), "DELETE PROJ: 001", "UNUSED"},
      {"NAME TRACK", 416, {}, nullptr, &typeid(TrackNameDialog), "TRACK: 01", ""},
      {"NAME PROJ", 417, {}, nullptr, &typeid(NameProjectDialog), "NAME PROJ: 001", "UNTITLED"},
      {"PROJ NOTES",
       418,
       {},
       nullptr,
       &typeid(ProjNotesMenuDialog),
       "PROJECT NOTES:",
       "VIEW  EDIT  SAVE"},
      {"DISPLAY", 419, {}, nullptr, &typeid(DisplayModeDialog), "DISPLAY MODE:", "SMPTE"},
      {"CALC", 430, {}, nullptr, &typeid(TimeCalcDialog), "00:00:00:00.00", "00:00:00:00.00EX"},
      refused("MVLINK SOLO", 433, typeid(MorvuLinkSoloDialog), "NOT MORVULINK-ED",
              "CAN'T SOLO UNIT"),
      refused("REVERSE", 445, typeid(ReverseClipboardDialog), "NOTHING TO RVRS"),
      refused("GAIN", 517, typeid(GainFromTracksDialog), "IN NOT DEFINED"),
      refused("PITCH", 518, typeid(GainFromTracksDialog), "IN NOT DEFINED"),
      {"DIGITAL ROUTING",
       519,
       {},
       nullptr,
       &typeid(MenuDialog),
       "I/O ROUTING:    ",
       "INPUT ROUTING   "},
      shows("TIMECODE FORMAT", 520, typeid(TimecodeFormatDialog), "TC FORMAT:", "  SMPTE   MTC"),
      shows("MACHINE CONTROL", 521, typeid(MachineControlDialog), "ENABLE 9-PIN?", "    NO    YES"),
      {"PLUS", Buttons::PLUS, {}, nullptr, &typeid(AddTimeDialog), "", ""},
      {"MINUS", Buttons::MINUS, {}, nullptr, &typeid(SubtractTimeDialog), "", ""},
  };
  for (KeyCase const& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted before the held keys go down, so a command sent by a modifier would count too. The
    // key and its modifiers together must send the expected command exactly once.
    int const before = c.command != nullptr ? Commands(c.command) : 0;
    for (unsigned h : c.held) Press(h);
    Press(c.code);
    if (c.command != nullptr) {
      EXPECT_EQ(Commands(c.command), before + 1);
    }
    if (c.screen == nullptr) {
      // On failure the type name tells which screen opened unexpectedly.
      EXPECT_TRUE(OnMain()) << typeid(*Top()).name();
    } else if (c.refused) {
      // The message lies on top of the screen that refused. Its pop level of 1 makes it take that
      // screen along when it completes, while the screen's own level is 0 because it was opened
      // straight from the main screen.
      EXPECT_EQ(typeid(*Top()), typeid(MessageDialog));
      EXPECT_EQ(Top()->PopLevels(), 1);
      // Guards the dereferences that follow. A failure here ends the whole test, so the remaining
      // cases are not run.
      ASSERT_NE(Top()->PrevDialog(), nullptr);
      EXPECT_EQ(typeid(*Top()->PrevDialog()), *c.screen);
      EXPECT_EQ(Top()->PrevDialog()->PopLevels(), 0);
    } else {
      EXPECT_EQ(typeid(*Top()), *c.screen);
      // Level 0 means that completing the screen closes nothing but itself, which is right for one
      // opened directly from the main screen.
      EXPECT_EQ(Top()->PopLevels(), 0);
    }
    if (!c.row0.empty()) {
      std::string row0 = c.row0, row1 = c.row1;
      // "LOC:" becomes 4 characters and 12 blanks. The padding has to come first, since Plain is
      // given the expected text as well.
      row0.resize(16, ' ');
      row1.resize(16, ' ');
      EXPECT_EQ(Plain(Row0(), row0), row0);
      EXPECT_EQ(Plain(Row1(), row1), row1);
    }
    // The opened screen goes before the keys are released, so the releases happen with the main
    // screen on top again. Without them a held SHIFT would leak into the next case.
    BackToMain();
    Release(c.code);
    for (unsigned h : c.held) Release(h);
  }
}

// The press alone can't tell a menu request from a modifier, so the decision falls on the release.
TEST_F(MainScreenTest, MenuKeyOpensTheMenuOnReleaseUnlessUsedAsModifier) {
  Press(Buttons::MENUESC_FP);
  EXPECT_TRUE(OnMain());
  Release(Buttons::MENUESC_FP);
  ASSERT_EQ(typeid(*Top()), typeid(MenuDialog));
  EXPECT_EQ(Row0(), "MAIN MENU:      ");
  BackToMain();
  // Held as the modifier of a second function: no menu.
  Press(Buttons::MENUESC_FP);
  // This second key, pressed while the menu key is down, turns the menu key into a modifier and
  // uses up its pending menu.
  Press(69);
  Release(69);
  Release(Buttons::MENUESC_FP);
  EXPECT_TRUE(OnMain());
  // Nothing may stay pending, or the menu could still open later without a key.
  EXPECT_EQ(Main()->MenuPending(), 0);
}

TEST_F(MainScreenTest, EditKeysAreRefusedWhileEditsAreNotAllowed) {
  MORVU_allowEditsFlag = 0;
  // 76 is left out because SLIDE has two screens, one of which is allowed here; it is checked
  // separately below.
  for (unsigned code : {75u, 77u, 78u, 79u, 80u, 81u, 390u, 445u, 517u}) {
    SCOPED_TRACE(code);
    Key(code);
    EXPECT_EQ(typeid(*Top()), typeid(MessageDialog));
    EXPECT_EQ(Row0(), "   CAN'T EDIT   ");
    EXPECT_EQ(Row1(), "  IN DUAL DISK  ");
    BackToMain();
  }
  // The slip screen of SLIDE is no edit.
  MORVU_slipFlag = 1;
  // Edits are still not allowed at this point. Only the slip flag has changed, and it alone makes
  // the key open its screen.
  Key(76);
  EXPECT_EQ(typeid(*Top()), typeid(SlideDialog));
}

TEST_F(MainScreenTest, RecordSafeWhileRecordingLetsOnlyPlayStopAndRecSafeAct) {
  controller->TraceFlag(1);
  recorder->Mount();
  // Mounting, arming and recording build on each other, and the state is asserted before going on
  // because the rest of the test means nothing unless a recording is running.
  controller->TrackArm(0);
  controller->Record(controltest::kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  controller->RecSafeFlag(1);
  // Taken after the direct TrackArm call above, so only a command caused by the keys below could
  // change the count.
  int const arms = Commands("TrackArm");
  // Three kinds of key that act otherwise: one that arms a track, one that opens a mark screen and
  // one that opens the menu. None may send its command or leave the main screen.
  Key(2);
  Key(86);
  Key(Buttons::MENUPREV);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("TrackArm"), arms);
  // PLAY leaves record-safe and plays after the chord delay.
  Press(Buttons::PLAY_FP);
  // Both effects are checked while the key is still down and before any tick: record-safe is off
  // at once, while the play is still counting down.
  EXPECT_EQ(controller->RecSafeFlag(), 0);
  EXPECT_EQ(Main()->PlayCountdown(), 2);
  Release(Buttons::PLAY_FP);
  EXPECT_EQ(StopWhileTimeRuns(), 0);
}

TEST_F(MainScreenTest, TrackReleaseEndsTheHeldSolo) {
  controller->TraceFlag(1);
  Press(1);
  Release(1);
  EXPECT_EQ(Commands("SetTrackSolo"), 0);  // no solo mode: nothing to end
  Key(84);                                 // TRACK SOLO on
  ASSERT_NE(controller->TrackSoloFlag(), 0);
  BackToMain();  // "select the track" screen
  // In solo mode the press sends one SetTrackSolo and the release a second, so the solo lasts as
  // long as the key is held. The count goes from 0 to 1 to 2.
  Press(3);
  EXPECT_EQ(Commands("SetTrackSolo"), 1);
  Release(3);
  EXPECT_EQ(Commands("SetTrackSolo"), 2);
}

TEST_F(MainScreenTest, WheelShuttlesOnlyInShuttleMode) {
  controller->TraceFlag(1);
  // The same event is sent again below in shuttle mode, so the mode is the only difference between
  // no command and one.
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, 3));
  EXPECT_EQ(Commands("Shuttle"), 0);
  Key(150);  // SHUTTLE
  ASSERT_NE(controller->ShuttleFlag(), 0);
  Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, 3));
  EXPECT_EQ(Commands("Shuttle"), 1);
  Key(150);  // off again: stop
  EXPECT_EQ(controller->ShuttleFlag(), 0);
}

TEST_F(MainScreenTest, ArrowLocatesToMarkInOnTheSecondTickAndAChordCancels) {
  controller->TraceFlag(1);
  // Gives the arrow a mark to locate to.
  Window(10, 20);
  Press(Buttons::LEFT);
  // The press only starts a countdown of 2, which leaves time for a second arrow to make it a
  // chord. Each tick takes one off, and the locate is sent when it reaches 0.
  EXPECT_EQ(Main()->ArrowPending(), 2u);
  // Letting go does not cancel the locate: the countdown runs on from 2 to 1 to 0 with the key up.
  Release(Buttons::LEFT);
  DialogTicks(1);
  EXPECT_EQ(Main()->ArrowPending(), 1u);
  EXPECT_EQ(Commands("GotoSample"), 0);
  DialogTicks(1);
  EXPECT_EQ(Main()->ArrowPending(), 0u);
  EXPECT_EQ(Commands("GotoSample"), 1);
  // LEFT + RIGHT: the remaining time instead, and no locate.
  Press(Buttons::LEFT);
  Press(Buttons::RIGHT);
  // The second arrow clears the countdown at once, without waiting for a tick.
  EXPECT_EQ(Main()->ArrowPending(), 0u);
  // One tick more than the full countdown of 2, so a locate that had survived the chord would have
  // been sent by now. The count stays at the 1 from the first part.
  DialogTicks(3);
  EXPECT_EQ(Commands("GotoSample"), 1);
  Release(Buttons::RIGHT);
  Release(Buttons::LEFT);
}

TEST_F(MainScreenTest, DigitsLocateToTheirPointsLessThePreRoll) {
  controller->TraceFlag(1);
  // The digit codes follow each other from DIGIT0, so adding 3 gives the key for digit 3. A digit
  // without a point sends nothing.
  Key(Buttons::DIGIT0 + 3);  // no point 3
  EXPECT_EQ(Commands("GotoSample"), 0);
  // The point is handed to the song and not deleted here. Its ID, 5, is what ties it to the digit
  // key.
  controller->Song()->AddPoint(new LocatePoint(controltest::At(30), 5, "FIVE"));
  Key(Buttons::DIGIT0 + 5);
  EXPECT_EQ(Commands("GotoSample"), 1);
  EXPECT_EQ(controller->LastLocateID(), 5);
}

// What other tasks raise is shown once, on the next tick.
TEST_F(MainScreenTest, AlertsAreShownOnceAndReset) {
  // One alert: how another task would raise it, and the two LCD rows it must produce.
  struct Alert {
    char const* what;
    std::function<void()> raise;
    char const* row0;
    char const* row1;
  };
  // The global points to this local, so it has to be cleared before the test returns.
  MorvuLink link;
  theMorvuLink = &link;
  // The realign value packs two numbers: the unit in the low byte and the signed error above it. 3
  // | (-2 << 8) is -509, shown as SLAVE3 and -2 SAMPLES. For the timeout, -1 reads as the master
  // and 4 as the unit with ID=4. 44100 has a text of its own, while 50000 gets the general one.
  std::vector<Alert> const alerts = {
      {"disk full", [&] { controller->DiskFullPunchOutFlag(1); }, "NO DISK SPACE   ",
       "CAN'T RECORD    "},
      {"can't chase", [&] { controller->CantChaseFlag(1); }, "SYNC PROCESSOR  ",
       "NOT INSTALLED   "},
      {"can't scrub", [&] { controller->CantScrubFlag(1); }, "CAN'T SCRUB     ",
       "WHILE CHASING   "},
      {"AES input", [&] { controller->BadInputFormat(0); }, "AES/EBU ILLEGAL ", "PRESS ANY BUTTON"},
      {"odd input", [&] { controller->BadInputFormat(5); }, "BAD INPUT FORMAT", "PRESS ANY BUTTON"},
      {"44.1 kHz", [&] { controller->BadSampleRate(44100); }, "44.1 KHz ILLEGAL",
       "PRESS ANY BUTTON"},
      {"50 kHz", [&] { controller->BadSampleRate(50000); }, "BAD SAMPLE RATE ", "PRESS ANY BUTTON"},
      {"realign", [&] { link.RealignMessageFlag(3 | (-2 << 8)); },
       "SLAVE3 SYNC ERR:", "-2 SAMPLES      "},
      {"master lost", [&] { link.TimeoutMask(-1); }, "LOST MORVULINK  ", "COMM WITH MASTER"},
      {"unit lost", [&] { link.TimeoutMask(4); }, "LOST MORVULINK  ", "COMM WITH ID=4  "},
      {"link off", [&] { link.DisableMorvuLinkFlag(1); }, "MORVULINK       ", "DISABLED        "},
      {"drive too large", [&] { FILESCSI_driveTooLargeFlag = 1; }, "VOLUME SIZE ERR ",
       "CALL TECH SUPP  "},
  };
  for (Alert const& a : alerts) {
    SCOPED_TRACE(a.what);
    a.raise();
    DialogTicks(2);  // the manager shows queued messages on its tick
    EXPECT_FALSE(OnMain());
    EXPECT_EQ(Row0(), a.row0);
    EXPECT_EQ(Row1(), a.row1);
    BackToMain();
    // The same wait that made the alert appear. If its flag had not been reset, the message would
    // be back by now.
    DialogTicks(2);
    EXPECT_TRUE(OnMain());  // reset: not shown again
  }
  // A master's configuration of this unit: the slave screen waits for the
  // link to finish it.
  link.ConfigureSlavesFlag(1);
  DialogTicks(1);
  EXPECT_EQ(typeid(*Top()), typeid(MorvuLinkSlaveDialog));
  // Clearing the flag plays the part of the link finishing. The slave screen gets its ticks to
  // notice this while the link still exists, and only then is the global cleared.
  link.ConfigureSlavesFlag(0);
  StepTicks(2);
  theMorvuLink = nullptr;
}

namespace {

// Stands in for the drive: it notes what it is asked to do and answers as the test has set it. By
// default a medium is present and every call succeeds.
class FakeCD : public MainDialogCDPlayer {
 public:
  bool CheckMediaPresent() override { return media; }
  int PlayFrom(int track) override {
    // Noted before the result is chosen, so failed calls appear in the list too.
    calls.push_back("play " + std::to_string(track));
    return fail ? -1 : 0;
  }
  int Stop() override {
    calls.push_back("stop");
    return fail ? -1 : 0;
  }
  void GetLastError(char* text, int size) override {
    // Cuts the text to the caller's buffer and always terminates it, given a size above 0.
    std::snprintf(text, static_cast<size_t>(size), "%s", error.c_str());
  }
  bool media = true;
  bool fail = false;
  std::string error = "";
  std::vector<std::string> calls;
};

}  // namespace

TEST_F(MainScreenTest, TheCDChordPlaysAndStopsThroughTheTick) {
  FakeCD cd;
  MAINDIAL_cdPlayer = &cd;
  // C goes down first and comes up last, so 122 is pressed and released while C is held. The same
  // chord asks for play or for stop, depending on CDplayingFlag.
  auto const chord = [&] {
    Press(Buttons::LETTER_C);
    Press(122);
    Release(122);
    Release(Buttons::LETTER_C);
  };
  chord();
  // The key only leaves a request; the player itself is called from the tick.
  EXPECT_EQ(CDplayerPendingPlay, 1);
  EXPECT_TRUE(cd.calls.empty());                   // the tick serves it
  // As a signed 32-bit value this status is negative. The tick leaves the request pending, so the
  // play follows once the status is 0 again.
  DVD_status = static_cast<int32_t>(0x8000A012u);  // door open: it waits
  DialogTicks(1);
  EXPECT_TRUE(cd.calls.empty());
  DVD_status = 0;
  DialogTicks(1);
  EXPECT_EQ(cd.calls, std::vector<std::string>{"play 1"});
  EXPECT_EQ(CDplayingFlag, 1);
  // The disc is playing now, so this chord asks for a stop.
  chord();
  DialogTicks(1);
  EXPECT_EQ(cd.calls, (std::vector<std::string>{"play 1", "stop"}));
  EXPECT_EQ(CDplayingFlag, 0);
  // A failed play is logged, not shown.
  cd.fail = true;
  cd.error = "No disc";
  chord();
  DialogTicks(1);
  // PlayFrom returned -1, so the tick fetched the player's error text and put it into the log
  // line.
  EXPECT_EQ(Lines("CD_Player Test Failed: No disc (Play)"), 1);
  // Still 0 after the failure, so the next chord asks for play again and not for stop.
  EXPECT_EQ(CDplayingFlag, 0);
  EXPECT_TRUE(OnMain());
  // No medium and no drive error: nothing is asked for.
  cd.media = false;
  chord();
  // No tick has run since the chord, so the 0 shows that the key never made the request, not that
  // the tick served it.
  EXPECT_EQ(CDplayerPendingPlay, 0);
}

TEST_F(MainScreenTest, WithoutAPlayerTheChordFailsQuietly) {
  FakeCD* none = nullptr;
  MAINDIAL_cdPlayer = none;
  // The request is set directly, without the chord, to exercise the tick alone.
  CDplayerPendingPlay = 1;
  DialogTicks(1);
  // Without a player there is no error text, hence the two blanks before "(Play)".
  EXPECT_EQ(Lines("CD_Player Test Failed:  (Play)"), 1);
  // The failed request is consumed, so it is not tried and logged again on each tick.
  EXPECT_EQ(CDplayerPendingPlay, 0);
}

namespace {

// An engine whose biphase counter the test sets (without the bias).
class BiphaseEngine : public controltest::RecordingEngine {
 public:
  SampleNumber GetBiphaseCounter() const override { return counter; }
  SampleNumber counter{0};
};

class SlippedSyncTest : public MainScreenTest {
 protected:
  // Replaces the fixture's engine and keeps a typed pointer, through which the test sets the
  // counter. The engine goes to the caller and is not deleted here.
  controltest::CountingEngine* MakeEngine() override { return biphase = new BiphaseEngine; }
  BiphaseEngine* biphase = nullptr;
};

}  // namespace

// The offset is the distance between counter and current sample, without a sign; the sign flag is
// 1 only when the counter is ahead. From 10 s, a counter at 12 s gives 96000 with flag 1, and one
// at 7 s gives 144000 with flag 0.
TEST_F(SlippedSyncTest, OffsetFollowsTheBiphaseCounterOrIsClearedWithShift) {
  controller->CurSample(controltest::At(10));
  biphase->counter = SampleNumber(12 * 48000);  // 2 s ahead
  M_SlippedSync();
  EXPECT_EQ(theQD6->SyncOffset().Sample(), 2 * 48000);
  EXPECT_EQ(theQD6->SyncSignFlag(), 1);
  biphase->counter = SampleNumber(10 * 48000);
  M_SlippedSync();
  EXPECT_EQ(theQD6->SyncOffset().Sample(), 0);
  // Equal positions count as not ahead.
  EXPECT_EQ(theQD6->SyncSignFlag(), 0);
  biphase->counter = SampleNumber(7 * 48000);
  M_SlippedSync();
  EXPECT_EQ(theQD6->SyncOffset().Sample(), 3 * 48000);
  EXPECT_EQ(theQD6->SyncSignFlag(), 0);
  // The counter is still 3 s behind, so the 0 that follows comes from SHIFT. The sign flag becomes
  // 1 here, unlike the 0 left by equal positions.
  Press(Buttons::SHIFT);
  M_SlippedSync();
  EXPECT_EQ(theQD6->SyncOffset().Sample(), 0);
  EXPECT_EQ(theQD6->SyncSignFlag(), 1);
  Release(Buttons::SHIFT);
}

TEST_F(MainScreenTest, ChaseOnInternalSyncAsksFirst) {
  controller->TraceFlag(1);
  // Source 0 is the internal one; with another source the question would not be expected.
  ASSERT_EQ(controller->SyncSource(), 0);
  Key(94);  // CHASE
  EXPECT_EQ(Row0(), "INTERNAL SYNC!  ");
  Key(Buttons::LEFT);  // NO
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("SlaveChaseFlag"), 0);
  // The earlier NO is not remembered: the new question starts at YES, so ENTER alone accepts it.
  Key(94);
  Key(Buttons::ENTER);  // YES is preselected
  EXPECT_EQ(Commands("SlaveChaseFlag"), 1);
  // No sync processor here: the refusal comes on the next tick.
  DialogTicks(1);
  EXPECT_EQ(Row0(), "SYNC PROCESSOR  ");
  EXPECT_EQ(Row1(), "NOT INSTALLED   ");
}

TEST_F(MainScreenTest, TracksBankKeyNeedsTheLinkMasterInBroadcastMode) {
  MorvuLink link;
  theMorvuLink = &link;
  Key(431);  // not the master: nothing
  EXPECT_EQ(controller->Tracks49_96Flag(), 0);
  // Master role, broadcast mode and two active slave entries are all set before the key is tried
  // again.
  link.IsMaster(true);
  link.IsBroadcastMode(true);
  link.ActiveSlaveEntry(1, 1);
  link.ActiveSlaveEntry(2, 2);
  Key(431);
  EXPECT_NE(controller->Tracks49_96Flag(), 0);
  // While the bank is on, a track key arms the upper bank's track and not
  // this unit's own.
  Key(1);
  // The own mask stays empty although track 1 was pressed. With the bank off, the same key sets
  // bit 0 and the mask becomes 1.
  EXPECT_EQ(controller->ArmMask().Mask(0), 0u);
  Key(431);
  EXPECT_EQ(controller->Tracks49_96Flag(), 0);
  Key(1);
  EXPECT_EQ(controller->ArmMask().Mask(0), 1u);
  // The original KP-4 layout has no bank key.
  MORVU_kp4ManlyFlag = 0;
  Key(431);
  EXPECT_EQ(controller->Tracks49_96Flag(), 0);
  theMorvuLink = nullptr;
}

TEST_F(MainScreenTest, CompletingAScreenTwoMenusDeepReturnsToTheMainScreen) {
  Key(Buttons::MENUPREV);
  ASSERT_EQ(Row0(), "MAIN MENU:      ");
  Key(Buttons::DOWN);  // the next entry
  Key(Buttons::DOWN);
  // Two steps down from SYSTEM MENU, past DISK MENU.
  EXPECT_EQ(Plain(Row1(), "SYNC MENU       "), "SYNC MENU       ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "MAIN/SYNC MENU: ");
  Key(Buttons::DOWN);
  EXPECT_EQ(Plain(Row1(), "SYNC REFERENCE  "), "SYNC REFERENCE  ");
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*Top()), typeid(SyncSourceDialog));
  // Two menus lie beneath the screen, so completing it closes three dialogs: the screen, the sync
  // menu and the main menu.
  EXPECT_EQ(Top()->PopLevels(), 2);
  Key(Buttons::ENTER);  // the placeholder's choice completes it
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Row0(), kCounter);
  // The menus remember the way in.
  Key(Buttons::MENUPREV);
  EXPECT_EQ(Plain(Row1(), "SYNC MENU       "), "SYNC MENU       ");
}

TEST_F(MainScreenTest, CaptureTakesTheOffsetToTheSyncMaster) {
  controller->TraceFlag(1);
  Key(429);  // no synchroniser: nothing to take
  EXPECT_EQ(Commands("SyncOffset"), 0);
  // Its existence is what lets the second press succeed; the first one found no synchroniser.
  Synchronize sync;  // no active master: its time is 0
  controller->CurSample(controltest::At(5));
  Key(429);
  EXPECT_EQ(Commands("SyncOffset"), 1);
  // Current time less master time: 5 s less 0 gives 240000 samples. The sign flag is 0 because the
  // master is behind.
  EXPECT_EQ(theQD6->SyncOffset().Sample(), 5 * 48000);
  EXPECT_EQ(theQD6->SyncSignFlag(), 0);
  // The total for the whole test, so the first press, which took nothing, did not send it either.
  EXPECT_EQ(Commands("DirtyState"), 1);
}

}  // namespace main_dialog_test
