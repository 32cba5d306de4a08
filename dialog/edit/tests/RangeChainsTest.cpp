// MOVE, INSERT SPACE, PASTE, SLIDE, LOOP, GAIN and REVERSE over the take,
// walked from their keys as a user meets them: the screens read back, what
// the controller is handed and the tracks the edit engine leaves. Their
// refusals leave the take as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/ArchiverTask.h"
#include "dialog/edit/EditChainDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/edit/tests/TakeFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "platform/kernel/OS.h"
#include "platform/storage/VolumeRoster.h"

namespace range_chains_test {
using namespace edittest;

namespace {

constexpr unsigned kSlide = 76, kLoop = 77, kPaste = 80, kMove = 81, kMarkIn = 86, kMarkOut = 87;
constexpr unsigned kInsert = 390, kReverse = 445, kGain = 517;

// The board's gain render as the edit sees it: the ramp it was asked for,
// and the regions back at their places (the samples are the board's).
class GainEngine : public TakeEngine {
 public:
  int GainChange(int, ::RegionList* source, ::RegionList* result, double startDB,
                 double endDB) override {
    ramps.push_back({startDB, endDB});
    for (RegionList::Position p = source->GetHeadPosition(); p != nullptr;)
      result->AddTail(new Region(*source->GetNext(p)), 1);
    return 0;
  }
  int ReverseAudio(int, ::RegionList*, ::RegionList*) override {
    reversed++;
    return 0;
  }
  std::vector<std::pair<double, double>> ramps;
  int reversed = 0;
};

class RangeChainsTest : public TakeTest {
 protected:
  controltest::CountingEngine* MakeEngine() override {
    return recorder = take = gains = new GainEngine;
  }
  // The chain's key and its tracks step, which offers all tracks, with
  // track 1 armed and taken.
  void FromTrack1(unsigned key, std::string const& tracks) {
    Key(key);
    Screen(tracks, "ALL    TRACK ARM");
    Key(1);
    Key(Buttons::ENTER);
  }
  // Digits typed into a time field: frames first, like a calculator.
  void Time(std::string const& digits) { Type(digits); }
  // MODIFY on the pitch edit of `level` over 2 s to 5 s of track 1 (a
  // refusal leaves the swapped parameters where they are).
  void ModifyPitch(int level) {
    SystemNPE()->EditXfadeTime(5);  // what an earlier test of the program may have left
    Song()->UndoNPE(level)->FromStart(At(2));
    Song()->UndoNPE(level)->FromEnd(At(5));
    Song()->UndoNPE(level)->FromTracksLogical(Tracks({1}));
    Key(kModify);
  }
  GainEngine* gains = nullptr;
};

}  // namespace

// MOVE: source tracks, destination tracks, mode, destination time; the
// range leaves track 1 and lands on track 2 at 7 s.
TEST_F(RangeChainsTest, MoveTakesTheRangeToOtherTracksAtTheTypedTime) {
  Marks(2, 5);
  FromTrack1(kMove, "MOVE:FROM TRACKS");
  Screen("MOVE:  TO TRACKS", "SAME       OTHER");
  Key(2);
  Key(Buttons::ENTER);
  Screen("MOVE:       MODE", "INSERT OVERWRITE");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  Screen("MOVE:         TO", "00:00:00:00.00  ");
  Time("700");
  Screen("MOVE:         TO", "00:00:07:00.00  ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPEMove"), 1);
  EXPECT_EQ(SystemNPE()->FromTracksLogical(), Tracks({1}));
  EXPECT_EQ(SystemNPE()->ToTracksLogical(), Tracks({2}));
  EXPECT_EQ(SystemNPE()->EditMode(), 1);
  EXPECT_EQ(SystemNPE()->ToStart(), At(7));
  ASSERT_EQ(SystemNPE()->PointCount(), 1);
  EXPECT_EQ(SystemNPE()->PastePoint(0), At(7));
  EXPECT_EQ(Take(0), Pieces({{0, 2, 1, 0}, {5, 5, 1, 5}}));
  EXPECT_EQ(Take(1), Pieces({{0, 7, 2, 0}, {7, 3, 1, 2}}));
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 5);
  // MODIFY reopens the move at its crossfade.
  Key(kModify);
  Screen("MOVE:      XFADE", "   0000 mSec    ");
  Key(kMove);
  EXPECT_TRUE(OnMain());
}

// The destination must hold as many tracks as the source, and the range
// must fit before the destination's point.
TEST_F(RangeChainsTest, MoveRefusesOtherTrackCountsAndAnOutPointTooEarly) {
  struct Case {
    std::vector<unsigned> source, dest;
    char const* row0;
  } const cases[] = {
      {{1, 2}, {3, 4, 5}, "02 TRAX REQUIRED"},
      {{1, 2}, {}, "02 TRAX REQUIRED"},
      {{1}, {3, 4}, "1 TRACK REQUIRED"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.row0);
    Marks(2, 5);
    Key(kMove);
    for (unsigned t : c.source) Key(t);
    Key(Buttons::ENTER);
    Key(Buttons::RIGHT);  // OTHER: nothing armed yet
    for (unsigned t : c.dest) Key(t);
    Key(Buttons::ENTER);
    Screen(c.row0, "PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    // The destination step is back for another try.
    Screen("MOVE:  TO TRACKS", "SAME       OTHER");
    Key(kMove);
    ASSERT_TRUE(OnMain());
  }
  // MARK OUT at 2 s would put the 3 s range before time zero.
  Marks(2, 5);
  Key(kMove);
  Key(1);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // SAME
  Key(Buttons::ENTER);  // INSERT
  Time("200");
  Key(kMarkOut);
  Screen("BAD RANGE       ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  Screen("MOVE:         TO", "00:00:02:00.00  ");
  Key(kMove);
  ASSERT_TRUE(OnMain());
  EXPECT_EQ(Commands("NPEMove"), 0);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
}

// INSERT SPACE offers OUT - IN as the length and opens that much silence
// at IN, pushing the rest of the track back.
TEST_F(RangeChainsTest, InsertOpensTheOfferedSilenceAtTheInPoint) {
  Marks(1, 3);
  FromTrack1(kInsert, "INSERT:   TRACKS");
  Screen("INSERT SILENCE: ", "00:00:02:00.00  ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPEInsert"), 1);
  EXPECT_EQ(Take(0), Pieces({{0, 1, 1, 0}, {3, 9, 1, 1}}));
  EXPECT_EQ(Take(1), Pieces({{0, 10, 2, 0}}));
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 11);

  // Without OUT the offered length is zero, which is no range; without IN
  // there is nothing to insert at. (The last edit's track 1 is offered.)
  Marks(1, -1);
  Key(kInsert);
  Key(Buttons::ENTER);
  Screen("INSERT SILENCE: ", "00:00:00:00.00  ");
  Key(Buttons::ENTER);
  Screen("OUT POINT MUST  ", "FOLLOW IN POINT ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  Marks(-1, -1);
  Key(kInsert);
  Screen("IN NOT DEFINED  ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("NPEInsert"), 1);
}

// A copy of track 1 pasted onto track 2 at a MARK IN point, inserted.
TEST_F(RangeChainsTest, PasteLaysTheCopiedRangeOnTheOtherTrack) {
  Marks(2, 5);
  Key(kCopy);
  Key(1);
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain());
  Key(kPaste);
  Screen("PASTE: TO TRACKS", "SAME       OTHER");
  Key(2);
  Key(Buttons::ENTER);
  Screen("PASTE:      MODE", "INSERT OVERWRITE");
  Key(Buttons::ENTER);
  // The copied range's start is shown as point -4 while the step is open.
  ASSERT_NE(Song()->Point(-4), nullptr);
  EXPECT_EQ(Song()->Point(-4)->SongOffset(), At(2));
  Time("600");
  Key(kMarkIn);
  Screen("PASTE: 01 POINT ", "00:00:06:00.00  ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Song()->Point(-4), nullptr);
  EXPECT_EQ(Commands("NPEPaste"), 1);
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
  EXPECT_EQ(Take(1), Pieces({{0, 6, 2, 0}, {6, 3, 1, 2}, {9, 4, 2, 6}}));
}

// SLIDE in milliseconds: ENTER applies once; PLAY applies and auditions,
// the slide started once however often it is applied.
TEST_F(RangeChainsTest, SlideMovesTheRangeByTheTypedTime) {
  controller->Prefs()->SlideUnits(0);
  Marks(2, 5);
  FromTrack1(kSlide, "SLIDE:    TRACKS");
  Screen("SLIDE:      TIME", "   +0000 MSEC   ");
  Type("500");
  Screen("SLIDE:      TIME", "   +0500 MSEC   ");
  Key(Buttons::PLAY);
  EXPECT_EQ(Commands("NPESlideStart"), 1);
  EXPECT_EQ(Commands("NPESlide"), 1);
  EXPECT_EQ(recorder->calls.back(), "Go FOR");
  EXPECT_EQ(SystemNPE()->SlideTime(), 24000);
  Key(Buttons::STOP);
  Type("250");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPESlideStart"), 1);
  EXPECT_EQ(Commands("NPESlide"), 2);
  EXPECT_EQ(SystemNPE()->SlideTime(), 12000);
  // The level's copy holds the final time, for undo and modify.
  EXPECT_EQ(Song()->UndoNPE(Song()->UndoLevel())->SlideTime(), 12000);
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 8);
  EXPECT_EQ(Take(0), Pieces({{0, 2, 1, 0}, {2.25, 3, 1, 2}, {5.25, 4.75, 1, 5.25}}));
  EXPECT_EQ(Take(1), Pieces({{0, 10, 2, 0}}));
}

// Milliseconds become samples truncated toward zero at the song's rate.
TEST_F(RangeChainsTest, SlideMillisecondsBecomeSamplesTowardZero) {
  struct Case {
    long rate;
    std::vector<unsigned> keys;
    int samples;
  } const cases[] = {
      {48000,
       {Buttons::MINUS, Buttons::DIGIT0 + 9, Buttons::DIGIT0 + 9, Buttons::DIGIT0 + 9,
        Buttons::DIGIT0 + 9},
       -479952},
      // The last slide's sign stays until PLUS.
      {44100, {Buttons::PLUS, Buttons::DIGIT0 + 1, Buttons::DIGIT0 + 0, Buttons::DIGIT0 + 0}, 4410},
      {44100, {Buttons::MINUS, Buttons::DIGIT0 + 1}, -44},
  };
  controller->Prefs()->SlideUnits(0);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.samples);
    SystemNPE()->FromTracksLogical(LogMask());
    Song()->SampleRate(c.rate);
    Marks(2, 5);
    Key(kSlide);
    Key(1);
    Key(Buttons::ENTER);
    for (unsigned k : c.keys) Key(k);
    Key(Buttons::ENTER);
    ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(SystemNPE()->SlideTime(), c.samples);
    EXPECT_EQ(controller->UndoEdit(), 0);
  }
}

// LOOP in insert mode: two repeats after the range push the rest back.
TEST_F(RangeChainsTest, LoopRepeatsTheRangeAfterItself) {
  Marks(2, 4);
  FromTrack1(kLoop, "LOOP:     TRACKS");
  Screen("LOOP:       MODE", "INSERT OVERWRITE");
  Key(Buttons::ENTER);
  Screen("LOOP:      COUNT", "  +000 REPEATS  ");
  // Four nines: the fourth would leave the range and is not taken.
  Type("9999");
  Screen("LOOP:      COUNT", "  +999 REPEATS  ");
  Key(Buttons::MINUS);
  Type("2");
  Screen("LOOP:      COUNT", "  -002 REPEATS  ");
  Key(Buttons::PLUS);
  Type("2");
  Screen("LOOP:      COUNT", "  +002 REPEATS  ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPELoop"), 1);
  EXPECT_EQ(SystemNPE()->LoopCount(), 2);
  EXPECT_EQ(SystemNPE()->EditMode(), 0);
  EXPECT_EQ(Take(0), Pieces({{0, 4, 1, 0}, {4, 2, 1, 2}, {6, 2, 1, 2}, {8, 6, 1, 4}}));
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 7);
}

// GAIN: -6.00 dB typed at the start and accepted unchanged at the end is a
// constant -6 dB over the range; the board is asked for exactly that.
TEST_F(RangeChainsTest, GainAsksTheBoardForTheTypedRamp) {
  SystemNPE()->GainStart(-300);
  Marks(2, 5);
  FromTrack1(kGain, "GAIN/FADE:TRACKS");
  // A fresh change starts at 0.00 dB.
  Screen("GAIN CHANGE/FADE", "START:+000.00 dB");
  Key(Buttons::MINUS);
  Type("600");
  Screen("GAIN CHANGE/FADE", "START:-006.00 dB");
  Key(Buttons::ENTER);
  Screen("GAIN CHANGE/FADE", "END:  -006.00 dB");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPEGainChange"), 1);
  EXPECT_EQ(SystemNPE()->GainStart(), -600);
  EXPECT_EQ(SystemNPE()->GainEnd(), -600);
  ASSERT_EQ(gains->ramps.size(), 1u);
  EXPECT_DOUBLE_EQ(gains->ramps[0].first, -6.0);
  EXPECT_DOUBLE_EQ(gains->ramps[0].second, -6.0);
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 12);
  // A fade to +21.00 dB at most: a digit that would pass it is not taken.
  Marks(2, 5);
  Key(kGain);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  Type("21009");
  Screen("GAIN CHANGE/FADE", "END:  +021.00 dB");
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain());
  ASSERT_EQ(gains->ramps.size(), 2u);
  EXPECT_DOUBLE_EQ(gains->ramps[1].first, 0.0);
  EXPECT_DOUBLE_EQ(gains->ramps[1].second, 21.0);
}

// REVERSE runs on its own first tick, or says the clipboard is empty.
TEST_F(RangeChainsTest, ReverseRunsWithoutAQuestionOnAFilledClipboard) {
  Key(kReverse);
  Screen("NOTHING TO RVRS ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("NPEReverse"), 0);
  Marks(2, 5);
  Key(kCopy);
  Key(1);
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain());
  Key(kReverse);
  DialogTicks(1);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(Commands("NPEReverse"), 1);
  EXPECT_EQ(gains->reversed, 1);
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 9);
}

// Each edit's modify chain opens at its crossfade and walks in and out
// points to the edit's own tracks step.
TEST_F(RangeChainsTest, ModifyOpensEachEditsOwnChain) {
  struct Case {
    int op;
    char const* xfade;
    char const* in;
    char const* tracks;
    unsigned key;
  } const cases[] = {
      {5, "MOVE:      XFADE", "MOVE:         IN", "MOVE:FROM TRACKS", kMove},
      {7, "LOOP:      XFADE", "LOOP:         IN", "LOOP:     TRACKS", kLoop},
      {8, "SLIDE:     XFADE", "SLIDE:        IN", "SLIDE:    TRACKS", kSlide},
      {11, "INSERT:    XFADE", "INSERT:       IN", "INSERT:   TRACKS", kInsert},
      {12, "GAIN:      XFADE", "GAIN:         IN", "GAIN/FADE:TRACKS", kGain},
      {13, "PITCH:     XFADE", "PITCH:        IN", "PITCH    :TRACKS", 518},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.xfade);
    int const level = Song()->UndoLevel();
    Song()->UndoOperation(level, c.op);
    Song()->UndoFlag(level, 0);
    NPEData* npe = Song()->UndoNPE(level);
    npe->FromStart(At(2));
    npe->FromEnd(At(5));
    npe->FromTracksLogical(Tracks({1}));
    Key(kModify);
    Screen(c.xfade, "   0005 mSec    ");
    Key(Buttons::ENTER);
    Screen(c.in, "00:00:02:00.00  ");
    Key(Buttons::ENTER);
    if (c.op != 11) {
      Screen(std::string(c.in).replace(13, 3, "OUT").c_str(), "00:00:05:00.00  ");
      Key(Buttons::ENTER);
    }
    Screen(c.tracks, "ALL    TRACK ARM");
    EXPECT_EQ(controller->EditMask(), Tracks({1}));
    // CANCEL gives the system its parameters back.
    int const swaps = Commands("UndoNPE");
    Key(Buttons::CANCEL);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
    EXPECT_EQ(Commands("UndoNPE"), swaps + 1);
  }
}

// Below the free-memory limit each chain names itself at its tracks step
// and the take stays as it was.
TEST_F(RangeChainsTest, TooLittleMemoryRefusesEachChainByName) {
  MORVU_lowMemLimit = INT32_MAX;
  struct Case {
    unsigned key;
    char const* row1;
  } const cases[] = {{kMove, "CAN'T DO MOVE   "},
                     {kInsert, "CAN'T DO INSERT "},
                     {kSlide, "CAN'T DO SLIDE  "},
                     {kLoop, "CAN'T DO LOOP   "},
                     {kGain, "CANT CHANGE GAIN"}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.row1);
    Marks(2, 5);
    Key(c.key);
    Screen("OUT OF MEMORY   ", c.row1);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  EXPECT_EQ(Take(0), Pieces({{0, 10, 1, 0}}));
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 0);
}

// A pitch edit reached by MODIFY: no change is refused before anything
// happens; a change opens a PITCH level with the record handed over.
TEST_F(RangeChainsTest, PitchChangeOpensItsLevelAndZeroIsRefused) {
  int const level = Song()->UndoLevel();
  Song()->UndoOperation(level, 13);
  Song()->UndoFlag(level, 0);
  auto toDelta = [&] {
    ModifyPitch(level);
    for (int step = 0; step < 4; step++) Key(Buttons::ENTER);
    Screen("PITCH CORRECTION", "  +000.00 cents ");
  };
  toDelta();
  Key(Buttons::ENTER);
  Screen("NO PITCH CHANGE ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("PreEdit") + Commands("UndoEdit"), 0);

  toDelta();
  Type("99999");  // the fifth digit would pass +999.00 cents
  Screen("PITCH CORRECTION", "  +099.99 cents ");
  Key(Buttons::MINUS);
  Type("1250");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(SystemNPE()->PitchChange(), -1250);
  EXPECT_EQ(Commands("UndoEdit"), 1) << "the pitch edit modified is taken back";
  EXPECT_EQ(Commands("PreEdit"), 1);
  EXPECT_EQ(Commands("PostEdit"), 1);
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 13);
}

// The pitch chain's screens as MODIFY walks them, the change typed within
// +-999.00 cents, and the export it hands the background task manager:
// one event 33 over the archiver set up for the marked range of the edit
// tracks. The cancel keys on the way queue nothing.
TEST_F(RangeChainsTest, PitchChainQueuesTheExportOfTheTypedChange) {
  ArchiverTask archiver;
  ASSERT_EQ(archiver.Schedule(), B_OK);
  BackgroundTaskManager tasks;  // not running: what it is sent stays queued
  port_id const queue = find_port("Queue::Message");
  ASSERT_GE(queue, 0);
  int const level = Song()->UndoLevel();
  Song()->UndoOperation(level, 13);
  Song()->UndoFlag(level, 0);
  auto toTracks = [&] {
    ModifyPitch(level);
    Screen("PITCH:     XFADE", "   0005 mSec    ");
    Keys({{Buttons::ENTER, "PITCH:        IN", "00:00:02:00.00  "},
          {Buttons::ENTER, "PITCH:       OUT", "00:00:05:00.00  "},
          {Buttons::ENTER, "PITCH    :TRACKS", "ALL    TRACK ARM"}});
  };
  // The PITCH key leaves the tracks step, CANCEL the change step.
  toTracks();
  Key(518);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  toTracks();
  Key(Buttons::ENTER);
  Screen("PITCH CORRECTION", "  +000.00 cents ");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(port_count(queue), 0);
  EXPECT_EQ(Commands("PreEdit"), 0);

  controller->Prefs()->ExportType(1);
  controller->ArchiveWriteMode(0);
  toTracks();
  Key(Buttons::ENTER);
  // A digit that would pass 999.00 cents either way is not taken.
  Type("99901");
  Screen("PITCH CORRECTION", "  +099.90 cents ");
  Type("0");
  Screen("PITCH CORRECTION", "  +999.00 cents ");
  Key(Buttons::MINUS);
  Type("999001");
  Screen("PITCH CORRECTION", "  -999.00 cents ");
  int const dirty = Commands("DirtyState");
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(SystemNPE()->PitchChange(), -99900);
  EXPECT_EQ(Commands("PreEdit"), 1);
  EXPECT_EQ(Commands("PostEdit"), 1);
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 13);
  EXPECT_EQ(archiver.WaveFormat(), 1);
  EXPECT_EQ(archiver.LinearMode(), 1);
  EXPECT_EQ(archiver.TimeRange(), Archiver::kMarkRange);
  EXPECT_EQ(archiver.ArchiveTracks(), Tracks({1}));
  EXPECT_EQ(controller->ArchiveWriteMode(), 1);
  EXPECT_EQ(controller->Prefs()->ExportType(), 0);
  EXPECT_GT(Commands("DirtyState"), dirty);
  BVolumeRoster roster;
  BVolume boot;
  ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
  EXPECT_EQ(archiver.Device(), 12);
  EXPECT_EQ(archiver.BeOSDevice(), static_cast<int>(boot.Device()));
  char line[64];
  std::snprintf(line, sizeof line, "Export to device c (%x)", static_cast<unsigned>(boot.Device()));
  EXPECT_NE(log->Text().find(line), std::string::npos) << log->Text();
  std::snprintf(line, sizeof line, "Total: %08x blocks marked",
                static_cast<unsigned>(archiver.TotalBlockCount()));
  EXPECT_NE(log->Text().find(line), std::string::npos) << log->Text();
  EXPECT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kIdle);
  // Exactly one event: the export, with no parameter.
  ASSERT_EQ(port_count(queue), 1);
  RTXMessage message{};
  int32 code = 0;
  ASSERT_GE(read_port_etc(queue, &code, &message, sizeof message, B_RELATIVE_TIMEOUT, 0), 0);
  EXPECT_EQ(message.word[0] >> 16, BackgroundTaskManager::kExport);
  EXPECT_EQ(message.word[1], 0u);
}

}  // namespace range_chains_test
