// UNDO, REDO, COPY and PASTE walked from the main screen with the LCD read
// back: what each screen asks, what reaches the controller and what the
// system's edit record holds afterwards; refusals and cancels change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>

#include "dialog/tests/DialogFixture.h"
#include "MorvuSwitches.h"
#include "dialog/edit/EditDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/ProcessState.h"

namespace edit_keys_test {

using namespace dialogtest;
using controltest::At;

namespace {

constexpr unsigned kUndo = 73, kCopy = 79, kPaste = 80, kRedo = 428;
constexpr unsigned kMarkIn = 86, kMarkOut = 87;
using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

testsupport::AtEachTestEnd restoreEdits([] {
  MORVU_allowEditsFlag = 0;
  MORVU_lowMemLimit = 0;
});

class EditKeysTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    MORVU_allowEditsFlag = 1;
    controller->TraceFlag(1);
  }
  void TearDown() override {
    controller->System()->Clip()->Reset(SampleNumber(0));
    DialogTest::TearDown();
  }
  ::Song* Song() const { return controller->Song(); }
  NPEData* SystemNPE() const { return controller->System()->NPE(); }
  void Top(std::string const& row0) { EXPECT_EQ(Plain(Row0(), row0), row0); }
  // A level of the undo ring as an edit leaves it: the operation, not yet
  // undone, its source range in the level's edit record.
  void Level(int slot, int operation, int undone, double in, double out) {
    Song()->UndoOperation(slot, operation);
    Song()->UndoFlag(slot, undone);
    Song()->UndoNPE(slot)->FromStart(At(in));
    Song()->UndoNPE(slot)->FromEnd(At(out));
  }
  // A song of `levels` undo levels, at the first, which holds the one edit.
  void OnlyLevel(int levels, int operation, int undone, double in, double out) {
    Song()->UndoDimension(levels);
    Song()->UndoLevel(0);
    Level(0, operation, undone, in, out);
  }
  // One second of tracks 1 (and 2) on the clipboard, recorded like the song.
  void Clipboard(int tracks) {
    ::Clipboard* clip = controller->System()->Clip();
    for (int t = 0; t < tracks; t++) clip->List(t, new RegionList(10));
    clip->Length(SampleNumber(48000));
    clip->SourceAudioFormat(Song()->AudioFormat());
    clip->SourceSampleRate(static_cast<int>(Song()->SampleRate()));
  }
};

}  // namespace

// Each refusal of UNDO and REDO is a message; any key closes it and the
// confirmation below it, and the controller is never asked.
TEST_F(EditKeysTest, UndoAndRedoRefuseWhenThereIsNothingToTakeBackOrBringAgain) {
  struct Case {
    char const* what;
    int levels;
    int operation;
    int undone;
    unsigned key;
    char const* row0;
    char const* row1;
  };
  Case const cases[] = {
      {"undo, no levels", 0, 0, 0, kUndo, "  CANNOT UNDO   ", "0 LEVEL SELECTED"},
      {"undo, no edit yet", 10, 0, 0, kUndo, "NOTHING TO UNDO ", "PRESS ANY BUTTON"},
      {"undo, level undone", 10, 6, 1, kUndo, " MAXIMUM LEVEL  ", "NOTHING TO UNDO "},
      {"redo, no levels", 0, 0, 0, kRedo, "NOTHING TO REDO ", "ZERO UNDO LEVELS"},
      {"redo, next level not undone", 10, 6, 0, kRedo, "NOTHING TO REDO ", "PRESS ANY BUTTON"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Song()->UndoDimension(c.levels);
    Song()->UndoLevel(0);
    for (int l = 0; l < Song::kUndoLevels; l++) Level(l, 0, 0, 0, 0);
    // Redo looks at the level after the current one.
    if (c.levels > 0) Level(c.key == kRedo ? 1 : 0, c.operation, c.undone, 1, 2);
    Key(c.key);
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(MessageDialog));
    Screen(c.row0, c.row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(Commands("UndoEdit") + Commands("RedoEdit"), 0);
  }
}

// The confirmation names the level and how many edits are in force; YES
// takes it back after the marks were set to its range, NO changes nothing
// else, and REDO then offers the same level again.
TEST_F(EditKeysTest, UndoConfirmsTheLevelAndRedoBringsItBack) {
  Song()->UndoDimension(10);
  Level(0, 6, 0, 1, 3);
  Level(1, 5, 0, 4, 5);
  Level(2, 2, 0, 2, 4);
  Song()->UndoLevel(2);

  Key(kUndo);
  Screen("UNDO CUT?     L3", "    NO    YES   ");
  EXPECT_EQ(controller->MarkIn(), At(2));
  EXPECT_EQ(controller->MarkOut(), At(4));
  // NO: nothing is taken back.
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("UndoEdit"), 0);

  // The cut's lists are empty here, so what is undone is the move below it.
  Song()->UndoOperation(2, 5);
  Key(kUndo);
  Screen("UNDO MOVE?    L3", "    NO    YES   ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("UndoEdit"), 1);
  EXPECT_EQ(Song()->UndoFlag(2), 1);
  EXPECT_EQ(Song()->UndoLevel(), 1);
  EXPECT_EQ(Row0(), kCounter);

  Key(kRedo);
  Screen("REDO MOVE?    L3", "    NO    YES   ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("RedoEdit"), 1);
  EXPECT_EQ(Song()->UndoFlag(2), 0);
  EXPECT_EQ(Song()->UndoLevel(), 2);
  // UNDO again cancels the confirmation.
  Key(kUndo);
  Key(kUndo);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("UndoEdit"), 1);
}

// With a single level the count is left out. A paste's range is the
// clipboard's, not the song's: its undo leaves the marks alone.
TEST_F(EditKeysTest, ASingleLevelShowsNoCount) {
  OnlyLevel(1, 6, 0, 1, 2);
  Key(kUndo);
  Screen("UNDO ERASE?     ", "    NO    YES   ");
  EXPECT_EQ(controller->MarkIn(), At(1));
  Key(kUndo);
  controller->MarkIn(SampleNumber::Invalid());
  Level(0, 4, 0, 1, 2);
  Key(kUndo);
  Screen("UNDO PASTE?     ", "    NO    YES   ");
  EXPECT_TRUE(controller->MarkIn().IsInvalid());
}

// COPY takes the range from the marks and the tracks from the keys and
// hands both to the controller. This machine has no audio disk, so the
// controller refuses the copy: the chain says so and closes.
TEST_F(EditKeysTest, CopyHandsTheMarkedRangeOfTheArmedTracksToTheController) {
  controller->MarkIn(At(1));
  controller->MarkOut(At(2));
  Key(kCopy);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(CopyFromTracksDialog));
  // No source yet: TRACK ARM with no track armed.
  Screen("COPY:     TRACKS", "ALL    TRACK ARM");
  EXPECT_TRUE(controller->EditMask().IsZero());
  // ENTER with no track does nothing.
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(CopyFromTracksDialog));
  EXPECT_EQ(Commands("NPECopy"), 0);

  Key(1);
  EXPECT_EQ(controller->EditMask(), Tracks({1}));
  // Macros record the armed tracks, six to a character.
  EXPECT_STREQ(manager->CurDialog()->Selection(), "TrackMask:A@@@@@@@");
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("NPECopy"), 1);
  EXPECT_EQ(SystemNPE()->FromTracksLogical(), Tracks({1}));
  EXPECT_EQ(SystemNPE()->FromStart(), At(1));
  EXPECT_EQ(SystemNPE()->FromEnd(), At(2));
  EXPECT_EQ(SystemNPE()->XfadeType(), 0);
  Screen("NO DISK SPACE   ", "CAN'T COPY      ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();

  // The next copy offers the previous source tracks.
  Key(kCopy);
  Screen("COPY:     TRACKS", "ALL    TRACK ARM");
  EXPECT_EQ(controller->EditMask(), Tracks({1}));
  // A track key while ALL is shown arms only that track.
  Key(Buttons::LEFT);
  EXPECT_EQ(controller->EditMask(), controller->ValidTracks());
  Key(3);
  EXPECT_EQ(controller->EditMask(), Tracks({3}));
  // COPY again cancels: the system keeps the last copy's tracks.
  Key(kCopy);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPECopy"), 1);
  EXPECT_EQ(SystemNPE()->FromTracksLogical(), Tracks({1}));
}

// A range that is not one closes the copy with the range check's message.
TEST_F(EditKeysTest, CopyRefusesAMissingOrBackwardRange) {
  struct Case {
    double in, out;
    char const* row0;
    char const* row1;
  };
  Case const cases[] = {
      {-1, 2, "IN NOT DEFINED  ", "PRESS ANY BUTTON"},
      {1, -1, "OUT NOT DEFINED ", "PRESS ANY BUTTON"},
      {1, 1.001, "EDIT LENGTH MUST", "BE >= FADE TIME "},
  };
  SystemNPE()->EditXfadeCount(480);
  for (Case const& c : cases) {
    controller->MarkIn(c.in < 0 ? SampleNumber::Invalid() : At(c.in));
    controller->MarkOut(c.out < 0 ? SampleNumber::Invalid() : At(c.out));
    Key(kCopy);
    Screen(c.row0, c.row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  // A good range, but less free memory than the set limit.
  controller->MarkIn(At(1));
  controller->MarkOut(At(2));
  MORVU_lowMemLimit = INT32_MAX;
  Key(kCopy);
  Screen("OUT OF MEMORY   ", "CAN'T DO COPY   ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPECopy"), 0);
}

// PASTE: destination tracks, mode, then the time: the paste is handed the
// given time on the given track. Without an audio disk the controller
// refuses it, and the chain says so and closes.
TEST_F(EditKeysTest, PasteHandsTheGivenTimeAndTrackToTheController) {
  Clipboard(1);
  SampleNumber six = At(6);
  controller->GotoSample(&six, 0);
  Settle();
  Key(kPaste);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(PasteToTracksDialog));
  Screen("PASTE: TO TRACKS", "SAME       OTHER");
  Key(2);
  EXPECT_EQ(controller->EditMask(), Tracks({2}));
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(PasteModeDialog));
  Screen("PASTE:      MODE", "INSERT OVERWRITE");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(PasteToStartDialog));
  EXPECT_EQ(Row0(), "PASTE:        TO");
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("NPEPaste"), 1);
  Screen("NO DISK SPACE   ", "CAN'T PASTE     ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  NPEData const* npe = SystemNPE();
  EXPECT_EQ(npe->ToTracksLogical(), Tracks({2}));
  EXPECT_EQ(npe->EditMode(), 1);
  ASSERT_EQ(npe->PointCount(), 1);
  EXPECT_EQ(npe->PastePoint(0), controller->CurSample());
  EXPECT_EQ(npe->PasteType(0), 0);
}

// The MARK keys collect points: a repeated one is a duplicate, an out point
// closer to the start than the clipboard is long is out of range.
TEST_F(EditKeysTest, PasteMarkKeysCollectPoints) {
  Clipboard(1);
  Key(kPaste);
  Key(Buttons::ENTER);  // SAME
  Key(Buttons::ENTER);  // INSERT
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(PasteToStartDialog));
  Key(kMarkIn);
  EXPECT_EQ(Row0(), "PASTE: 01 POINT ");
  Key(kMarkIn);
  EXPECT_EQ(Row0(), "PASTE: DUPLICATE");
  DialogTicks(21);
  EXPECT_EQ(Row0(), "PASTE: 01 POINT ");
  // At time zero an out point would start the clipboard before time.
  Key(kMarkOut);
  EXPECT_EQ(Row0(), "PASTE: BAD RANGE");
  EXPECT_EQ(Edit_Edit->PointCount(), 1);
  // PASTE again cancels the chain: nothing is pasted.
  Key(kPaste);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPEPaste"), 0);
}

// What cannot be pasted closes the chain; a destination that is not a
// whole multiple of the clipboard's tracks keeps the step.
TEST_F(EditKeysTest, PasteRefusesAnEmptyClipboardAndAMismatchedDestination) {
  Key(kPaste);
  Screen("NOTHING TO PASTE", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();

  Clipboard(2);
  controller->System()->Clip()->SourceAudioFormat(Song()->AudioFormat() == 0 ? 2 : 0);
  Key(kPaste);
  Screen("WRONG BIT RES   ", "PASTE CANCELLED ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();

  controller->System()->Clip()->SourceAudioFormat(Song()->AudioFormat());
  Key(kPaste);
  Key(5);
  Key(Buttons::ENTER);
  Screen("02 TRAX REQUIRED", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(PasteToTracksDialog));
  Key(6);
  Key(7);
  Key(8);
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(PasteModeDialog));
  // CANCEL closes the whole chain.
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPEPaste"), 0);
}

// CUT and ERASE are the copy's siblings: their own texts, operation and
// refusal; their own key cancels them.
TEST_F(EditKeysTest, CutAndEraseRunTheirOwnOperation) {
  struct Case {
    unsigned key;
    char const* row0;
    char const* command;
    char const* failure;
    LogMask source;
  };
  // The erase opens on the cut's track 2 and adds track 3.
  Case const cases[] = {
      {78, "CUT:      TRACKS", "NPECut", "CAN'T CUT       ", Tracks({2})},
      {75, "ERASE:    TRACKS", "NPEErase", "CAN'T ERASE     ", Tracks({2, 3})},
  };
  controller->MarkIn(At(1));
  controller->MarkOut(At(2));
  for (Case const& c : cases) {
    SCOPED_TRACE(c.command);
    Key(c.key);
    Screen(c.row0, "ALL    TRACK ARM");
    Key(c.key);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(Commands(c.command), 0);
    Key(c.key);
    Key(c.key == 78 ? 2 : 3);
    Key(Buttons::ENTER);
    EXPECT_EQ(Commands(c.command), 1);
    EXPECT_EQ(SystemNPE()->FromTracksLogical(), c.source);
    Screen("NO DISK SPACE   ", c.failure);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
}

// MODIFY opens only on an edit in force that a chain can redo.
TEST_F(EditKeysTest, ModifyRefusesWithoutAnEditToRedo) {
  struct Case {
    char const* what;
    int levels, operation, undone;
    char const* row0;
    char const* row1;
  };
  Case const cases[] = {
      {"no levels", 0, 6, 0, " CANNOT MODIFY  ", "ZERO UNDO LEVELS"},
      {"a punch-in", 10, 1, 0, "NO ACTIVE EDIT  ", "PRESS ANY BUTTON"},
      {"an undone erase", 10, 6, 1, "NO ACTIVE EDIT  ", "PRESS ANY BUTTON"},
      {"a reverse", 10, 9, 0, "NO ACTIVE EDIT  ", "PRESS ANY BUTTON"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    OnlyLevel(c.levels, c.operation, c.undone, 1, 2);
    Key(74);
    Screen(c.row0, c.row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  EXPECT_EQ(Commands("UndoNPE"), 0);
}

// A modify of an erase walks crossfade, in, out and tracks with the last
// erase's parameters, takes the old erase back and runs the new one with
// the new crossfade; the crossfade setting is given back afterwards.
TEST_F(EditKeysTest, ModifyRedoesTheLastEditWithItsNewCrossfade) {
  OnlyLevel(10, 6, 0, 1, 2);
  Song()->UndoNPE(0)->FromTracksLogical(Tracks({4}));
  Song()->UndoNPE(0)->EditXfadeTime(7);
  SystemNPE()->EditXfadeTime(5);
  Edit_Edit->EditXfadeTime(5);

  Key(74);
  EXPECT_EQ(Commands("UndoNPE"), 1);
  Screen("ERASE:     XFADE", "   0007 mSec    ");
  for (unsigned d : {0, 0, 2, 0}) Key(Buttons::DIGIT0 + d);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "ERASE:        IN");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "ERASE:       OUT");
  Key(Buttons::ENTER);
  Screen("ERASE:    TRACKS", "ALL    TRACK ARM");
  EXPECT_EQ(controller->EditMask(), Tracks({4}));
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("UndoEdit"), 1);
  EXPECT_EQ(Commands("NPEErase"), 1);
  EXPECT_EQ(SystemNPE()->FromStart(), At(1));
  EXPECT_EQ(SystemNPE()->FromEnd(), At(2));
  EXPECT_EQ(Edit_Edit->EditXfadeTime(), 20);
  Key(Buttons::ENTER);  // the refusal of this diskless machine
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(SystemNPE()->EditXfadeTime(), 5);
}

// CANCEL in a modify chain swaps the last edit's parameters back.
TEST_F(EditKeysTest, ModifyCancelledGivesTheParametersBack) {
  OnlyLevel(10, 2, 0, 3, 4);
  SystemNPE()->FromStart(At(8));
  Key(74);
  EXPECT_EQ(Row0(), "CUT:       XFADE");
  EXPECT_EQ(SystemNPE()->FromStart(), At(3));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "CUT:          IN");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("UndoNPE"), 2);
  EXPECT_EQ(SystemNPE()->FromStart(), At(8));
  EXPECT_EQ(Commands("UndoEdit") + Commands("NPECut"), 0);
}

// A modify of a paste walks crossfade, tracks and mode to the paste's own
// points: ENTER steps through them, ERASE deletes one, "DONE?" pastes again.
TEST_F(EditKeysTest, ModifyOfAPasteEditsItsPoints) {
  Clipboard(1);
  OnlyLevel(10, 4, 0, 1, 2);
  NPEData* npe = Song()->UndoNPE(0);
  npe->ToTracksLogical(Tracks({2}));
  npe->PointCount(0);
  npe->AddPoint(At(2), 0);
  npe->AddPoint(At(5), 1);

  Key(74);
  Top("PASTE:     XFADE");
  Key(Buttons::ENTER);
  Screen("PASTE: TO TRACKS", "SAME       OTHER");
  EXPECT_EQ(controller->EditMask(), Tracks({2}));
  Key(Buttons::ENTER);
  Top("PASTE:      MODE");
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(PastePointsDialog));
  Top("PASTE: IN  01/02");
  Key(Buttons::ENTER);
  // The out point at 5 s: the shown time is the clipboard's end.
  Top("PASTE: OUT 02/02");
  Key(75);
  Top("DELETE PASTE 02?");
  Key(Buttons::ENTER);  // YES
  EXPECT_EQ(Edit_Edit->PointCount(), 1);
  Top("PASTE: IN  01/01");
  // CYCLE plays the selected point's one second round.
  Key(Buttons::CYCLE);
  EXPECT_EQ(Commands("Cycle"), 1);
  Key(Buttons::ENTER);
  Top("PASTE:     DONE?");
  Key(Buttons::ENTER);
  EXPECT_EQ(Commands("UndoEdit"), 1);
  EXPECT_EQ(Commands("NPEPaste"), 1);
  ASSERT_EQ(SystemNPE()->PointCount(), 1);
  EXPECT_EQ(SystemNPE()->PastePoint(0), At(2));
  EXPECT_EQ(SystemNPE()->ToTracksLogical(), Tracks({2}));
  Screen("NO DISK SPACE   ", "CAN'T PASTE     ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
}

// MARK IN, MARK OUT and MARK LOC store the position the screen opened at
// when their key is let go; CANCEL stores nothing.
TEST_F(EditKeysTest, MarkKeysStoreThePositionOnRelease) {
  SampleNumber at = At(3);
  controller->GotoSample(&at, 0);
  Settle();
  SampleNumber const here = controller->CurSample();
  Press(kMarkIn);
  Screen("00:00:03:00.00  ", "LOC:IN MARKING  ");
  Press(Buttons::CANCEL);
  Release(Buttons::CANCEL);
  Release(kMarkIn);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_TRUE(controller->MarkIn().IsInvalid());

  Key(kMarkIn);
  EXPECT_EQ(controller->MarkIn(), here);
  // Held MARK LOC with DOWN turns into MARK OUT.
  Press(64);
  Key(Buttons::DOWN);
  Release(64);
  EXPECT_EQ(controller->MarkOut(), here);
  // Digits choose the locate point.
  Press(64);
  Key(Buttons::DIGIT0 + 1);
  Key(Buttons::DIGIT0 + 2);
  EXPECT_EQ(Row1().substr(0, 14), "LOC:12 MARKING");
  Release(64);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  ASSERT_NE(Song()->Point(12), nullptr);
  EXPECT_EQ(Song()->Point(12)->SongOffset(), here);
}

}  // namespace edit_keys_test
