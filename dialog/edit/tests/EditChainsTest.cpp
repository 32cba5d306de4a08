// COPY, CUT and ERASE over a take, walked from the keys and from the EDIT
// menu on a machine whose disk group has room: the screens read back, the
// record the controller is handed and the tracks and clipboard the edit
// engine leaves. MODIFY re-does the last edit over the take it changed,
// UNDO and REDO take it back and bring it again, the crossfade screens set
// what the edits use, and bad input leaves the song as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "TakeFixture.h"
#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "XfadeTimes.h"
#include "dialog/edit/EditDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "iface/MorvuLink.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"

namespace edit_chains_test {
using namespace dialogtest;
using controltest::At;

namespace {

using namespace edittest;
using EditChainsTest = TakeTest;

}  // namespace

// Each chain from its key over the marked range 2 to 5 seconds of track 1:
// the tracks step, the record the controller gets, the track and the
// clipboard after the edit, the undo level it opened. Track 2 is never
// touched.
TEST_F(EditChainsTest, EachChainEditsTheMarkedRangeOfTheArmedTrack) {
  struct Case {
    unsigned key;
    char const* row0;
    char const* command;
    std::string track;
    std::string clip;
    int undo;
  };
  Case const cases[] = {
      {kCopy, "COPY:     TRACKS", "NPECopy", Pieces({{0, 10, 1, 0}}),
       std::to_string(3 * kSamplesASecond) + " " + Pieces({{0, 3, 1, 2}}), 3},
      {kCut, "CUT:      TRACKS", "NPECut", Pieces({{0, 2, 1, 0}, {2, 5, 1, 5}}),
       std::to_string(3 * kSamplesASecond) + " " + Pieces({{0, 3, 1, 2}}), 2},
      {kErase, "ERASE:    TRACKS", "NPEErase", Pieces({{0, 2, 1, 0}, {5, 5, 1, 5}}), "0 ", 6},
  };
  std::string const other = Take(1);
  // The system keeps its own crossfade type whatever the step tested with.
  SystemNPE()->XfadeType(2);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.command);
    // The edit before leaves its source in the record; this one starts afresh.
    SystemNPE()->FromTracksLogical(LogMask());
    Marks(2, 5);
    Key(c.key);
    Screen(c.row0, "ALL    TRACK ARM");
    EXPECT_TRUE(controller->EditMask().IsZero());
    Key(1);
    EXPECT_EQ(controller->EditMask(), Tracks({1}));
    // The track keys select for editing while the step is up, and no longer.
    EXPECT_EQ(controller->EditFlag(), 1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    // (An edit that changed tracks leaves them shown as edited: 2.)
    EXPECT_NE(controller->EditFlag(), 1);
    EXPECT_EQ(Commands(c.command), 1);
    EXPECT_EQ(SystemNPE()->FromTracksLogical(), Tracks({1}));
    EXPECT_EQ(SystemNPE()->FromStart(), At(2));
    EXPECT_EQ(SystemNPE()->FromEnd(), At(5));
    EXPECT_EQ(SystemNPE()->XfadeType(), 2);
    EXPECT_EQ(Take(0), c.track);
    EXPECT_EQ(Take(1), other);
    EXPECT_EQ(Clip(), c.clip);
    EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), c.undo);
    // Undone, the take and the clipboard are as before.
    EXPECT_EQ(controller->UndoEdit(), 0);
    ASSERT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
    ASSERT_EQ(Clip(), "0 ");
  }
}

// ALL edits every track of the machine; the next edit offers ALL again.
TEST_F(EditChainsTest, AllTracksCutsEveryTrack) {
  Marks(4, 6);
  Key(kCut);
  Key(Buttons::LEFT);
  EXPECT_EQ(controller->EditMask(), controller->ValidTracks());
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Take(0), Pieces({{0, 4, 1, 0}, {4, 4, 1, 6}}));
  EXPECT_EQ(Take(1), Pieces({{0, 4, 2, 0}, {4, 4, 2, 6}}));
  EXPECT_EQ(controller->System()->ClipMask().Mask(0), 0xFFFFFFu);
  Key(kErase);
  Screen("ERASE:    TRACKS", "ALL    TRACK ARM");
  EXPECT_EQ(manager->CurDialog()->Selection(), std::string("ALL    "));
  Key(kErase);
  EXPECT_TRUE(OnMain());
}

// From the EDIT menu the same chains: completing one closes the step and
// both menus in one go.
TEST_F(EditChainsTest, TheEditMenuRunsTheSameChainsAndClosesWithThem) {
  Marks(2, 5);
  EditMenu("COPY");
  Screen("COPY:     TRACKS", "ALL    TRACK ARM");
  Key(2);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Clip(1), std::to_string(3 * kSamplesASecond) + " " + Pieces({{0, 3, 2, 2}}));

  EditMenu("ERASE");
  Screen("ERASE:    TRACKS", "ALL    TRACK ARM");
  EXPECT_EQ(controller->EditMask(), Tracks({2}));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Take(1), Pieces({{0, 2, 2, 0}, {5, 5, 2, 5}}));
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
}

// UNDO asks for the last edit and takes it back; REDO asks for it and makes
// it again.
TEST_F(EditChainsTest, UndoAndRedoTakeTheCutBackAndMakeItAgain) {
  std::string const whole = Take(0);
  SampleNumber seven = At(7);
  controller->GotoSample(&seven, 0);
  Settle();
  CutTrack1();
  std::string const cut = Take(0);
  Marks(-1, -1);
  SampleNumber zero = At(0);
  controller->GotoSample(&zero, 0);
  Settle();
  Key(kUndo);
  Screen("UNDO CUT?     L1", "    NO    YES   ");
  // The transport is where the cut was made, the marks show its range.
  EXPECT_EQ(controller->CurSample(), At(7));
  EXPECT_EQ(controller->MarkIn(), At(2));
  EXPECT_EQ(controller->MarkOut(), At(5));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Take(0), whole);

  Key(kRedo);
  Screen("REDO CUT?     L1", "    NO    YES   ");
  // NO leaves the take as it is.
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Take(0), whole);
  Key(kRedo);
  Key(Buttons::ENTER);
  EXPECT_EQ(Take(0), cut);
  EXPECT_EQ(Commands("UndoEdit"), 1);
  EXPECT_EQ(Commands("RedoEdit"), 1);

  // A copy after the cut, undone: MODIFY opens the cut below it.
  Marks(6, 7);
  Key(kCopy);
  Key(2);
  Key(Buttons::ENTER);
  Key(kUndo);
  Screen("UNDO COPY?    L2", "    NO    YES   ");
  Key(Buttons::ENTER);
  Key(kModify);
  Screen("CUT:       XFADE", "   0000 mSec    ");
  Key(Buttons::CANCEL);
  EXPECT_EQ(Take(0), cut);
}

// MODIFY reopens the cut with its parameters; typed times, a locate point
// recalled for the in point, and the tracks step make a new cut, which
// replaces the old one on the take: the old one is taken back first.
TEST_F(EditChainsTest, ModifyReplacesTheCutWithTheTypedRange) {
  CutTrack1();
  controller->MarkPoint(At(1), 7, "VERSE");
  Key(kModify);
  Screen("CUT:       XFADE", "   0000 mSec    ");
  Key(Buttons::ENTER);
  Screen("CUT:          IN", "00:00:02:00.00  ");
  // RECALL LOC 7 locates to the verse; the entry follows the transport.
  Key(kRecallLoc);
  Type("07");
  Key(Buttons::ENTER);
  DialogTicks(2);
  Screen("CUT:          IN", "00:00:01:00.00  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->MarkIn(), At(1));
  Screen("CUT:         OUT", "00:00:05:00.00  ");
  Type("400");
  Screen("CUT:         OUT", "00:00:04:00.00  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->MarkOut(), At(4));
  Screen("CUT:      TRACKS", "ALL    TRACK ARM");
  EXPECT_EQ(controller->EditMask(), Tracks({1}));
  Key(2);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("UndoEdit"), 1);
  EXPECT_EQ(Commands("NPECut"), 2);
  // The first cut is gone: both tracks are the take less 1 to 4 seconds.
  EXPECT_EQ(Take(0), Pieces({{0, 1, 1, 0}, {1, 6, 1, 4}}));
  EXPECT_EQ(Take(1), Pieces({{0, 1, 2, 0}, {1, 6, 2, 4}}));
  EXPECT_EQ(SystemNPE()->FromTracksLogical(), Tracks({1, 2}));
  // One undo takes the new cut back to the whole take.
  Key(kUndo);
  Key(Buttons::ENTER);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
  EXPECT_EQ(Take(1), Pieces({{0, 10, 2, 0}}));
}

// The crossfade typed in a modify chain is that edit's alone: the redone
// copy runs with its count and the setting is back when the chain closes.
TEST_F(EditChainsTest, ModifyCrossfadeAppliesToThatEditOnly) {
  EXPECT_EQ(controller->XfadeTime(5, 5, 5, 5), 0);
  long long const five = SystemNPE()->EditXfadeCount();
  NPEData twenty;
  twenty.XfadeTime(20, kSamplesASecond);
  ASSERT_GT(twenty.EditXfadeCount(), five);
  Marks(2, 5);
  Key(kCopy);
  Key(1);
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain());
  Key(kModify);
  Screen("COPY:      XFADE", "   0005 mSec    ");
  Type("0020");
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // in
  Key(Buttons::ENTER);  // out
  Key(Buttons::ENTER);  // tracks
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPECopy"), 2);
  EXPECT_EQ(Song()->UndoNPE(Song()->UndoLevel())->EditXfadeTime(), 20);
  EXPECT_EQ(Song()->UndoNPE(Song()->UndoLevel())->EditXfadeCount(), twenty.EditXfadeCount());
  EXPECT_EQ(SystemNPE()->EditXfadeTime(), 5);
  EXPECT_EQ(SystemNPE()->EditXfadeCount(), five);
}

// The chain's own key, MENU/PREV and CANCEL end a modify chain at every
// step without an edit; MENU/PREV and CANCEL (and MODIFY) first give the
// system its parameters back, the chain's own key does not.
TEST_F(EditChainsTest, ModifyLeftAtAnyStepChangesNothing) {
  CutTrack1();
  std::string const cut = Take(0);
  struct Case {
    int steps;  // ENTERs before the key
    unsigned key;
    int swapsBack;
  };
  std::vector<Case> cases;
  for (int steps = 0; steps < 4; steps++)
    for (unsigned key : {kModify, unsigned{Buttons::MENUPREV}, unsigned{Buttons::CANCEL}, kCut})
      cases.push_back({steps, key, key == kCut ? 0 : 1});
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.steps) + " steps, key " + std::to_string(c.key));
    // What the system holds apart from the last cut's record.
    SystemNPE()->FromStart(At(8));
    SystemNPE()->FromEnd(At(9));
    int const swaps = Commands("UndoNPE");
    Key(kModify);
    ASSERT_EQ(Row0(), "CUT:       XFADE");
    EXPECT_EQ(SystemNPE()->FromStart(), At(2));
    for (int i = 0; i < c.steps; i++) Key(Buttons::ENTER);
    Key(c.key);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(Commands("UndoNPE") - swaps, 1 + c.swapsBack);
    EXPECT_EQ(SystemNPE()->FromStart(), c.swapsBack != 0 ? At(8) : At(2));
    // Put the level's record back as the cut left it.
    if (c.swapsBack == 0) controller->UndoNPE();
    EXPECT_EQ(Take(0), cut);
  }
  EXPECT_EQ(Commands("UndoEdit") + Commands("NPECut"), 1);
}

// A reversed or missing range, or one shorter than the crossfade, is
// refused when the tracks step opens: the next key closes it and the take
// is as it was. POST crossfades need the range twice as long.
TEST_F(EditChainsTest, BadRangesAreRefusedAndLeaveTheTake) {
  EXPECT_EQ(controller->XfadeTime(500, 5, 5, 5), 0);
  struct Case {
    unsigned key;
    int type;
    double in, out;
    char const* row0;
    char const* row1;
  };
  Case const cases[] = {
      // Marking OUT before IN drops the IN mark.
      {kCut, 0, 5, 2, "IN NOT DEFINED  ", "PRESS ANY BUTTON"},
      {kErase, 0, -1, 5, "IN NOT DEFINED  ", "PRESS ANY BUTTON"},
      {kCut, 0, 2, -1, "OUT NOT DEFINED ", "PRESS ANY BUTTON"},
      {kCut, 0, 2, 2.3, "EDIT LENGTH MUST", "BE >= FADE TIME "},
      {kErase, 2, 2, 2.7, "EDIT LENGTH MUST", "BE >= 2X FADE   "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.row0) + " " + std::to_string(c.key));
    SystemNPE()->XfadeType(c.type);
    Marks(c.in, c.out);
    Key(c.key);
    Screen(c.row0, c.row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  // The copy of the range the POST erase refused is long enough for it.
  SystemNPE()->XfadeType(2);
  Marks(2, 2.7);
  Key(kCopy);
  Screen("COPY:     TRACKS", "ALL    TRACK ARM");
  Key(kCopy);
  EXPECT_EQ(Commands("NPECut") + Commands("NPECopy") + Commands("NPEErase"), 0);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
  EXPECT_EQ(Take(1), Pieces({{0, 10, 2, 0}}));
}

// Track keys beyond the machine's 24 tracks arm nothing, so ENTER stays.
TEST_F(EditChainsTest, TracksBeyondTheMachinesAreNotArmed) {
  Marks(2, 5);
  Key(kErase);
  Key(30);
  EXPECT_TRUE(controller->EditMask().IsZero());
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(EraseFromTracksDialog));
  Key(kErase);
  EXPECT_EQ(Commands("NPEErase"), 0);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
}

// A modify whose typed out point comes before its in point is refused at
// the out step and closes: the old cut stays in force.
TEST_F(EditChainsTest, ModifyRefusesAReversedTypedRangeAndKeepsTheOldCut) {
  CutTrack1();
  std::string const cut = Take(0);
  Key(kModify);
  Key(Buttons::ENTER);  // crossfade
  Key(Buttons::ENTER);  // in at 2 s
  Type("100");
  Key(Buttons::ENTER);
  Screen("OUT POINT MUST  ", "FOLLOW IN POINT ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("UndoEdit"), 0);
  EXPECT_EQ(Take(0), cut);
}

// A range past the take's end is no error: the copy holds the take's rest
// and the silence after it.
TEST_F(EditChainsTest, ARangePastTheEndCopiesTheRestOfTheTake) {
  Marks(8, 20);
  Key(kCopy);
  Key(1);
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Clip(), std::to_string(12 * kSamplesASecond) + " " + Pieces({{0, 2, 1, 8}}));
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
}

// The controller's refusal (no room in the group) is the chain's message;
// the take is untouched.
TEST_F(EditChainsTest, ADiskWithoutRoomRefusesTheEdit) {
  take->freeKb = 0;
  Marks(2, 5);
  Key(kCut);
  Key(1);
  Key(Buttons::ENTER);
  Screen("NO DISK SPACE   ", "CAN'T CUT       ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
}

// While the disks run mirrored the edit keys say so and edit nothing; UNDO
// still asks.
TEST_F(EditChainsTest, EditKeysRefuseWhileEditsAreNotAllowed) {
  Marks(2, 5);
  MORVU_allowEditsFlag = 0;
  for (unsigned key : {kCopy, kCut, kErase}) {
    SCOPED_TRACE(key);
    Key(key);
    Screen("   CAN'T EDIT   ", "  IN DUAL DISK  ");
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  EXPECT_EQ(Commands("NPECut") + Commands("NPECopy") + Commands("NPEErase"), 0);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
  Key(kUndo);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(MessageDialog));
  EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
}

// "SET EDIT XFADE:" keeps the new time, with its count at the song's rate,
// and marks the system for saving; the next edit uses it.
TEST_F(EditChainsTest, TheEditCrossfadeSettingIsKeptAndUsed) {
  EditMenu("EDIT XFADE TIME");
  Screen("SET EDIT XFADE: ", "   0000 mSec    ");
  Type("0010");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  NPEData ten;
  ten.XfadeTime(10, kSamplesASecond);
  EXPECT_EQ(SystemNPE()->EditXfadeTime(), 10);
  EXPECT_EQ(SystemNPE()->EditXfadeCount(), ten.EditXfadeCount());
  EXPECT_GT(ten.EditXfadeCount(), 240);
  EXPECT_EQ(SystemNPE()->PlayXfadeTime(), 5);
  EXPECT_GE(Commands("DirtyState"), 1);
  // A cut of 5 ms is now shorter than the crossfade.
  Marks(2, 2.005);
  Key(kCut);
  Screen("EDIT LENGTH MUST", "BE >= FADE TIME ");
}

// The record crossfades: two times on a board that spreads a track over
// channels at the highest rate, one for both otherwise; under 2 ms is 2 ms.
TEST_F(EditChainsTest, TheRecordCrossfadesAreStoredAtLeastTwoMilliseconds) {
  EditMenu("REC XFADE TIME");
  Screen("REC XFADE (mSec)", "IN:0005 OUT:0005");
  Type("0000");
  Key(Buttons::FASTFWD_FP);
  Type("0012");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(SystemNPE()->PunchXfadeTime(), 2);
  EXPECT_EQ(SystemNPE()->DonePunchXfadeTime(), 12);

  class OneChannelAudio : public Audio {
   public:
    int InterleaveFactor(unsigned long) const override { return 1; }
  };
  {
    OneChannelAudio one;
    EditMenu("REC XFADE TIME");
    Screen("SET REC XFADE:  ", "   0002 mSec    ");
    Type("0030");
    Key(Buttons::ENTER);
  }
  theAudio = audio.get();
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(SystemNPE()->PunchXfadeTime(), 30);
  EXPECT_EQ(SystemNPE()->DonePunchXfadeTime(), 30);
}

// The crossfade type: the option shown for the stored type, the type
// stored for the option chosen, and the type sent to linked machines.
std::vector<unsigned long> M_XfadeTypesSent;

TEST_F(EditChainsTest, TheCrossfadeTypeIsStoredAndSentToLinkedMachines) {
  MorvuLink::Sender sender{};
  sender.parameter = [](int id, unsigned long value) {
    if (id == 53) M_XfadeTypesSent.push_back(value);
  };
  MorvuLink link;
  link.IsBroadcastMode(true);
  link.InstallSender(&sender);
  MorvuLink* const old = theMorvuLink;
  theMorvuLink = &link;
  M_XfadeTypesSent.clear();
  struct Case {
    int stored;
    char const* shown;
    std::vector<unsigned> keys;
    int chosen;
  };
  // The options read PRE, MID, POST.
  Case const cases[] = {{0, "MID  ", {Buttons::LEFT}, 1},
                        {1, "PRE  ", {Buttons::RIGHT, Buttons::RIGHT}, 2},
                        {2, "POST", {Buttons::LEFT}, 0}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.stored);
    SystemNPE()->XfadeType(c.stored);
    EditMenu("CROSSFADE TYPE");
    Screen("CROSSFADE TYPE: ", " PRE  MID  POST ");
    EXPECT_EQ(manager->CurDialog()->Selection(), std::string(c.shown));
    for (unsigned k : c.keys) Key(k);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(SystemNPE()->XfadeType(), c.chosen);
  }
  EXPECT_EQ(M_XfadeTypesSent, (std::vector<unsigned long>{1, 2, 0}));
  theMorvuLink = old;
}

// Every edit of the menu starts afresh from the system's record, as its key
// does, the chains still to come included.
TEST_F(EditChainsTest, EditMenuItemsStartFromTheSystemsRecord) {
  SystemNPE()->FromTracksLogical(Tracks({3}));
  Edit_Edit->FromTracksLogical(Tracks({5}));
  Marks(2, 5);
  EditMenu("CUT");
  Screen("CUT:      TRACKS", "ALL    TRACK ARM");
  EXPECT_EQ(controller->EditMask(), Tracks({3}));
  Key(kCut);
  ASSERT_TRUE(OnMain());
  struct Case {
    char const* entry;
    char const* row0;
  } const cases[] = {{"MOVE", "MOVE:FROM TRACKS"},
                     {"LOOP", "LOOP:     TRACKS"},
                     {"SLIDE", "SLIDE:    TRACKS"},
                     {"INSERT SILENCE", "INSERT:   TRACKS"},
                     {"GAIN/FADE", "GAIN/FADE:TRACKS"}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.entry);
    Edit_Edit->FromTracksLogical(Tracks({5}));
    EditMenu(c.entry);
    Screen(c.row0, "ALL    TRACK ARM");
    EXPECT_EQ(controller->EditMask(), Tracks({3}));
    Key(Buttons::CANCEL);
    ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
}

// Below the free-memory limit each edit names itself and does nothing.
TEST_F(EditChainsTest, TooLittleMemoryRefusesEachEditByName) {
  CutTrack1();
  std::string const cut = Take(0);
  MORVU_lowMemLimit = INT32_MAX;
  struct Case {
    unsigned key;
    char const* row1;
  } const cases[] = {
      {kCut, "CAN'T DO CUT    "}, {kErase, "CAN'T DO ERASE  "}, {kModify, "CAN'T DO MODIFY "}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.row1);
    Key(c.key);
    Screen("OUT OF MEMORY   ", c.row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  EXPECT_EQ(Commands("NPECut") + Commands("NPEErase") + Commands("UndoNPE"), 1);
  EXPECT_EQ(Take(0), cut);
}

// A new edit's step closes on its own key, MENU/PREV or CANCEL with the
// system's record as it was: nothing to give back, nothing edited.
TEST_F(EditChainsTest, ANewEditLeftWithoutEnterChangesNothing) {
  SystemNPE()->FromTracksLogical(Tracks({2}));
  Marks(2, 5);
  for (unsigned key : {kCut, unsigned{Buttons::MENUPREV}, unsigned{Buttons::CANCEL}}) {
    SCOPED_TRACE(key);
    Key(kCut);
    Key(1);
    EXPECT_EQ(controller->EditMask(), Tracks({1, 2}));
    Key(key);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(SystemNPE()->FromTracksLogical(), Tracks({2}));
  }
  EXPECT_EQ(Commands("NPECut") + Commands("UndoNPE"), 0);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
}

// The EDIT menu shows the edit entries as edits are allowed when it opens,
// whoever changed that (mounting a mirrored pair clears it below the
// dialogs).
TEST_F(EditChainsTest, TheEditMenuFollowsWhetherEditsAreAllowedWhenItOpens) {
  auto entries = [&] {
    std::vector<std::string> seen;
    Key(Buttons::MENUPREV);
    WalkTo("EDIT MENU");
    Key(Buttons::ENTER);
    Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(-2000)));
    for (int i = 0; i < 25 && (seen.empty() || seen.back() != Row1().substr(1)); i++) {
      seen.push_back(Row1().substr(1));
      Key(Buttons::DOWN);
    }
    Key(Buttons::CANCEL);
    Key(Buttons::CANCEL);
    return seen.size();
  };
  EXPECT_EQ(entries(), 19u);
  MORVU_allowEditsFlag = 0;
  EXPECT_EQ(entries(), 9u);
  MORVU_allowEditsFlag = 1;
  EXPECT_EQ(entries(), 19u);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
}

}  // namespace edit_chains_test
