// The song record: a new song's settings and class defaults, names and
// notes, reset, what the song holds, moving all audio, merging another
// song's tracks, and the file-map walkers over tracks and undo levels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "model/FileMap.h"
#include "engine/QD6.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/SongFixture.h"

namespace song_test {
namespace {

using songtest::AddRegion;
using songtest::kBias;

// The defaults for new songs are static members of Song, shared by the whole test program. A test
// may change them freely because TearDown puts them back; a default left changed would show up in
// the expectations of a later test.
class SongRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
    RTXDebug::DebugFlag(1);
  }
  // These are the values NewSongSettings expects, so a default changed here has to change there
  // too. The waveform flag is a plain global and is put back along with the class defaults.
  void TearDown() override {
    Song::DefaultSampleRate(48000);
    Song::DefaultSmpteRate(5);
    Song::DefaultVideoRate(0);
    Song::DefaultAudioFormat(0);
    Song::DefaultStartMask(0);
    Song::DefaultTimecodeFormat(1);
    Song::DefaultFFOAOffset(0xC0000);
    Song::DefaultUndoDimension(10);
    Song::DefaultWaveNoiseFloor(2);
    Song::DefaultClusterFillRatio(85);
    MORVU_grafixWaveFlag = 0;
  }
  // Made afresh for each test and installed before its body runs, so Has finds what that test
  // caused to be logged.
  modeltest::CaptureDevice* log = nullptr;
};

TEST_F(SongRecord, NewSongSettings) {
  // The first argument becomes the sync offset, not the start time: -960 comes back from
  // SyncOffset while StartTime stays at the bias.
  Song s(SampleNumber(-960), 0, "MY SONG");
  EXPECT_EQ(s.StartTime().Sample(), kBias);
  EXPECT_EQ(s.SampleRate(), 48000);
  EXPECT_EQ(s.SyncOffset().Sample(), -960);
  EXPECT_EQ(s.SlaveSync(), 0);
  EXPECT_EQ(s.PosSource(), 1);
  EXPECT_EQ(s.SmpteRate(), 5);
  EXPECT_EQ(s.VideoRef(), 0);
  EXPECT_EQ(s.PreRoll(), 2);
  EXPECT_EQ(s.PostRoll(), 2);
  EXPECT_EQ(s.BiphaseRate(), 2);
  EXPECT_EQ(s.AudioFormat(), 0);
  EXPECT_STREQ(s.Name(), "MY SONG");
  EXPECT_STREQ(s.Reel(), "");
  EXPECT_EQ(s.NumPoints(), 0);
  for (int t = 0; t < Song::kTracks; t++) {
    ASSERT_NE(s.RegionList(t), nullptr);
    EXPECT_TRUE(s.RegionList(t)->IsEmpty());
    EXPECT_EQ(s.RegionList(t)->DebugFlag(), 1);
    EXPECT_STREQ(s.TrackName(t), "");
  }
  EXPECT_EQ(s.WaveFormFlag(), 0);
  EXPECT_EQ(s.WaveNoiseFloor(), 2);
  EXPECT_EQ(s.FileFlattenMungeRatio(), 85u);
  for (int n = 0; n < Song::kRoutes; n++) {
    EXPECT_EQ(s.InputRouting(n), n);
    EXPECT_EQ(s.OutputRouting(n), n);
  }
  EXPECT_EQ(s.DigitalInRight(), 1);
  EXPECT_EQ(s.DigitalOutRight(), 1);
  EXPECT_EQ(s.DigitalInAllTracksFlag(), 1);
  EXPECT_EQ(s.DigitalInTracksPref().Mask(0), 0xFFFFFFFFul);
  // The minutes sit above the low 16 bits: 12 * 0x10000 = 0xC0000.
  EXPECT_EQ(s.StartMarkOffset(), 0xC0000);
  EXPECT_EQ(s.BeatsPerTenMinutes(), 1200);
  EXPECT_EQ(s.BeatsPerBar(), 4);
  EXPECT_EQ(s.BeatsPerWholeNote(), 4);
  EXPECT_EQ(s.UndoFormat(), 256);
  EXPECT_EQ(s.UndoDimension(), 10);
  EXPECT_EQ(s.UndoLevel(), 0);
  // Slot 98 lies far beyond the undo dimension of 10, yet it is set up like the others; the
  // dimension limits which levels are used, not which slots exist.
  EXPECT_EQ(s.UndoCurSample(98).Sample(), kBias);
  EXPECT_STREQ(s.ProjNotes(98), "");
  EXPECT_STREQ(s.TrackNotes(95), "");
}

TEST_F(SongRecord, ClassDefaultsOfNewSongs) {
  // Zero is not accepted as a default for these three: a new song gets 48000, 2 and 85 instead.
  Song::DefaultSampleRate(0);
  Song::DefaultWaveNoiseFloor(0);
  Song::DefaultClusterFillRatio(0);
  Song::DefaultSmpteRate(1);
  Song::DefaultVideoRate(3);
  Song::DefaultAudioFormat(2);
  Song::DefaultTimecodeFormat(4);
  Song::DefaultFFOAOffset(0xF0000);
  Song::DefaultUndoDimension(25);
  MORVU_grafixWaveFlag = 1;
  Song s(SampleNumber(0), 0, "");
  EXPECT_EQ(s.SampleRate(), 48000);
  EXPECT_EQ(s.WaveNoiseFloor(), 2);
  EXPECT_EQ(s.FileFlattenMungeRatio(), 85u);
  EXPECT_EQ(s.SmpteRate(), 1);
  EXPECT_EQ(s.VideoRef(), 3);
  EXPECT_EQ(s.AudioFormat(), 2);
  EXPECT_EQ(s.PosSource(), 4);
  EXPECT_EQ(s.StartMarkOffset(), 0xF0000);
  EXPECT_EQ(s.UndoDimension(), 25);
  EXPECT_EQ(s.WaveFormFlag(), 1);
  EXPECT_TRUE(log->Has("Song recorded with waveform flag on"));
  // The biphase default does not reach a new song, which starts with 2 even after 7 has been set.
  Song::DefaultBiphaseRate(7);
  EXPECT_EQ(Song(SampleNumber(0), 0, "").BiphaseRate(), 2);
}

// The start mask is a timecode at the song's rate, taken at the base rate
// of the audio device (rate over interleave factor).
TEST_F(SongRecord, StartTimeFromTheClassStartMask) {
  Song::DefaultStartMask(0x01020304);  // 01:02:03:04
  Song::DefaultSmpteRate(1);           // 25 frames
  Song a(SampleNumber(0), 0, "");
  long long const seconds = 3600 + 2 * 60 + 3;
  // 3723 seconds * 48000 = 178704000 samples, and 4 frames of 1920 samples add 7680, so the song
  // starts 178711680 samples after the bias.
  EXPECT_EQ(a.StartTime().Sample(), kBias + seconds * 48000 + 4 * 48000 / 25);

  // No call hands the device to the song; constructing it is all the test does to bring it into
  // play, so it must be declared before b. At 192000 its factor of 4 gives a base rate of 48000,
  // hence the same start time as for a.
  class Interleaved : public Audio {
   public:
    int InterleaveFactor(unsigned long rate) const override { return rate > 96000 ? 4 : 1; }
  } device;
  Song::DefaultSampleRate(192000);
  Song b(SampleNumber(0), 0, "");
  EXPECT_EQ(b.StartTime().Sample(), kBias + seconds * 48000 + 4 * 48000 / 25);
}

TEST_F(SongRecord, NamesAndNotes) {
  Song s(SampleNumber(0), 0, "A NAME OF TWENTY CHR");
  EXPECT_STREQ(s.Name(), "A NAME OF TWENTY");
  // Comparing the raw field also covers the bytes from the terminator on, which a string
  // comparison would not reach.
  EXPECT_EQ(std::memcmp(s.Name(), "A NAME OF TWENTY\0", Song::kNameSize), 0);
  s.Reel("SHORT");
  // Behind the terminator a short text is padded with spaces, not zeros.
  EXPECT_EQ(std::memcmp(s.Reel(), "SHORT\0   ", Song::kReelSize), 0);
  s.Version("TOOLONGVERSION");
  EXPECT_STREQ(s.Version(), "TOOLONGV");
  s.TrackName(47, "SEVENTEEN CHARS!!");
  EXPECT_STREQ(s.TrackName(47), "SEVENTEEN CHARS!");
  // Track 47 is the last one. A write past it is dropped, and a read there gives an empty string
  // rather than null.
  s.TrackName(48, "NOWHERE");
  EXPECT_STREQ(s.TrackName(48), "");
  // Trailing spaces are cut from a note line.
  s.ProjNotes(3, "MIX NOTES   ");
  EXPECT_STREQ(s.ProjNotes(3), "MIX NOTES");
  s.TrackNotes(95, std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(s.TrackNotes(95)), std::string(255, 'x'));
  s.ProjNotes(99, "NOWHERE");
  EXPECT_STREQ(s.ProjNotes(99), "");
}

TEST_F(SongRecord, ResetEmptiesTheProjectAndKeepsSettings) {
  Song s(SampleNumber(0), 0, "");
  songtest::Fill(&s);
  s.Reset(0);
  EXPECT_STREQ(s.Name(), "ROUNDTRIP SONG");
  EXPECT_STREQ(s.TrackName(3), "TRACK 3");
  EXPECT_EQ(s.NumPoints(), 0);
  EXPECT_EQ(s.HasAudio(), 0);
  EXPECT_EQ(s.SlipSample(3), 0);
  EXPECT_EQ(s.UndoOperation(1), 0);
  // Undo lists are removed outright, so their slots turn null, unlike a new song's track lists,
  // which exist but are empty.
  EXPECT_EQ(s.UndoList(1, 23), nullptr);
  EXPECT_EQ(s.UndoLevel(), 0);
  EXPECT_EQ(s.SampleRate(), 96000);
  EXPECT_EQ(s.PreRoll(), 5);
  EXPECT_EQ(s.UndoDimension(), 10);
  s.Reset(1);
  EXPECT_STREQ(s.Name(), "");
  EXPECT_STREQ(s.Version(), "");
  EXPECT_STREQ(s.TrackName(3), "");
  // The count covers the regions of all songs, so zero shows that those in tracks, undo lists and
  // clipboards are gone. A region left alive by an earlier test would fail this too.
  EXPECT_EQ(Region::GlobalCount(), 0);
}

TEST_F(SongRecord, ContentQueries) {
  Song s(SampleNumber(0), 0, "");
  EXPECT_EQ(s.HasAudio(), 0);
  EXPECT_EQ(s.IsEmpty(), 1);
  // Without audio the start is later than the end, so callers must not subtract the two;
  // SongLength gives 0 for this case.
  EXPECT_EQ(s.SongStart().Sample(), SampleNumber::BeyondEndOfTime().Sample());
  EXPECT_EQ(s.SongEnd().Sample(), 0);
  EXPECT_EQ(s.SongLength().Sample(), 0);
  // With no audio any distance is accepted, although this test sets up no engine.
  EXPECT_EQ(s.CanMoveAudio(SampleNumber(-1000000000)), 1);
  EXPECT_EQ(s.CanMoveAudio(SampleNumber(1000000000000LL)), 1);
  s.AddPoint(new LocatePoint(SampleNumber(kBias), 1, ""));
  EXPECT_EQ(s.IsEmpty(), 0);

  AddRegion(s.RegionList(5), 1000, 1, 0, 100);  // 1000-1099
  AddRegion(s.RegionList(5), 3000, 2, 0, 500);  // 3000-3499
  AddRegion(s.RegionList(40), 400, 3, 0, 10);   // 400-409
  EXPECT_EQ(s.HasAudio(), 1);
  EXPECT_EQ(s.SongStart().Sample(), kBias + 400);
  EXPECT_EQ(s.SongEnd().Sample(), kBias + 3499);
  // The end is the last sample played, not the one after it: 3499 - 400 + 1 = 3100.
  EXPECT_EQ(s.SongLength().Sample(), 3100);
  EXPECT_EQ(s.ContainsEdits(), 0);
  s.RegionList(40)->ContainsEdits(1);
  EXPECT_EQ(s.ContainsEdits(), 1);
  EXPECT_EQ(s.ContainsSharedFiles(), 0);
  AddRegion(s.RegionList(7), 9000, 0x00800001, 0, 1);  // a library file
  EXPECT_EQ(s.ContainsSharedFiles(), 1);
}

TEST_F(SongRecord, MovingAllAudio) {
  QD6 engine;
  // The global points at a local object, so it must be cleared before the test returns.
  theQD6 = &engine;
  long long const last = engine.LastValidSample().Sample();
  Song s(SampleNumber(0), 0, "");
  AddRegion(s.RegionList(0), 1000, 1, 0, 100);                  // starts at bias + 1000
  AddRegion(s.RegionList(1), last - kBias - 1001, 2, 0, 1000);  // ends at last - 2
  s.AddPoint(new LocatePoint(SampleNumber(kBias + 1500), 1, ""));
  struct {
    long long delta;
    // Both limits are themselves out of bounds. Moving by -999 puts the first region at bias + 1,
    // while -1000 would put it on the bias. Moving by 1 ends the second region at last - 1, while
    // 2 would end it on the last valid sample.
    int can;
  } const table[] = {{-999, 1}, {-1000, 0}, {0, 1}, {1, 1}, {2, 0}};
  for (auto const& row : table)
    EXPECT_EQ(s.CanMoveAudio(SampleNumber(row.delta)), row.can) << row.delta;
  EXPECT_TRUE(log->Has("Can'tMoveAudio: deltaSamples="));
  // Locate points travel with the audio: 1500 - 500 = 1000.
  s.MoveAudio(SampleNumber(-500));
  EXPECT_EQ(s.RegionList(0)->GetHead()->StartSample().Sample(), kBias + 500);
  EXPECT_EQ(s.Point(1)->SongOffset().Sample(), kBias + 1000);
  theQD6 = nullptr;
  // Without an engine there is no range to move audio into.
  EXPECT_EQ(s.CanMoveAudio(SampleNumber(1)), 0);
}

TEST_F(SongRecord, ConsolidateRefusesAnotherAudioFormat) {
  Song mine(SampleNumber(0), 0, "");
  Song other(SampleNumber(0), 0, "");
  mine.AudioFormat(2);
  songtest::Fill(&other);
  other.AudioFormat(0);
  // A format mismatch is found before anything is merged, so both songs stay as they were.
  EXPECT_EQ(mine.Consolidate(&other, 24, 0), ERR_AUDIO_FORMAT_MISMATCH);
  EXPECT_EQ(mine.NumPoints(), 0);
  EXPECT_TRUE(mine.RegionList(0)->IsEmpty());
  EXPECT_FALSE(other.RegionList(0)->IsEmpty());
}

TEST_F(SongRecord, ConsolidateMergesTracksPointsAndUndoLists) {
  Song mine(SampleNumber(0), 0, "");
  mine.AddPoint(new LocatePoint(SampleNumber(kBias + 100), 1, "MINE"));
  mine.AddPoint(new LocatePoint(SampleNumber(kBias + 200), -1, "IN"));
  mine.UndoList(0, 30, songtest::NewList());
  AddRegion(mine.UndoList(0, 30), 0, 7, 0, 1);
  // This list lies inside the merged range (tracks 30 and 31) and gives way to the other song's
  // list.
  AddRegion(mine.RegionList(31), 0, 8, 0, 1);
  mine.TrackName(29, "OUTSIDE");

  Song other(SampleNumber(0), 0, "");
  other.SampleRate(44100);
  other.AddPoint(new LocatePoint(SampleNumber(kBias + 100), 9, "SAME POS"));   // skipped
  other.AddPoint(new LocatePoint(SampleNumber(kBias + 300), 1, "ID TAKEN"));   // new ID
  other.AddPoint(new LocatePoint(SampleNumber(kBias + 400), -1, "IN AGAIN"));  // skipped
  other.AddPoint(new LocatePoint(SampleNumber(kBias + 500), -2, "OUT"));
  other.TrackName(30, "THEIRS 30");
  other.SlipSample(31, 77);
  RegionList* theirs = other.RegionList(31);
  AddRegion(theirs, 50, 9, 0, 5);
  other.UndoList(1, 31, songtest::NewList());
  RegionList* theirUndo = other.UndoList(1, 31);

  // Unlike the format error, this one is returned after the merge has been carried out, so callers
  // must not take it to mean that nothing changed.
  EXPECT_EQ(mine.Consolidate(&other, 2, 30), ERR_SAMPLE_RATE_MISMATCH);
  // Two points of its own plus two of the four offered. A point at an occupied position is
  // skipped. A positive ID already in use is replaced, here 1 by 2, but a negative ID in use
  // causes the point to be skipped.
  ASSERT_EQ(mine.NumPoints(), 4);
  EXPECT_STREQ(mine.Point(1)->Name(), "MINE");
  ASSERT_NE(mine.Point(2), nullptr);
  EXPECT_STREQ(mine.Point(2)->Name(), "ID TAKEN");
  EXPECT_EQ(mine.Point(2)->SongOffset().Sample(), kBias + 300);
  EXPECT_STREQ(mine.Point(-1)->Name(), "IN");
  EXPECT_STREQ(mine.Point(-2)->Name(), "OUT");
  EXPECT_EQ(other.NumPoints(), 4);  // the other song keeps its own

  EXPECT_STREQ(mine.TrackName(30), "THEIRS 30");
  EXPECT_STREQ(mine.TrackName(29), "OUTSIDE");
  EXPECT_EQ(mine.SlipSample(31), 77);
  // Lists are handed over by pointer, not copied, and the source slot becomes null, so only one
  // song holds each list. The other song must not be used afterwards as if it still had a list on
  // these tracks.
  EXPECT_EQ(mine.RegionList(31), theirs);
  EXPECT_EQ(other.RegionList(31), nullptr);
  EXPECT_EQ(mine.UndoList(1, 31), theirUndo);
  EXPECT_EQ(other.UndoList(1, 31), nullptr);
  EXPECT_EQ(mine.UndoList(0, 30), nullptr);  // the other song had none there
}

// The walkers visit the track lists and the lists and clipboard of each
// used undo level; IsFileUsed can leave one level out.
TEST_F(SongRecord, WalkersReachUndoLevels) {
  Song s(SampleNumber(0), 0, "");
  AddRegion(s.RegionList(2), 0, 0x100, 0, 10);
  // A level counts as used when its operation is not zero, so the operation must be set for the
  // walkers to look at its lists and clipboard.
  s.UndoOperation(3, 4);  // PASTE
  s.UndoList(3, 9, songtest::NewList());
  AddRegion(s.UndoList(3, 9), 0, 0x200, 0, 10);
  s.UndoClip(3)->List(0, songtest::NewList());
  AddRegion(s.UndoClip(3)->List(0), 0, 0x300, 0, 10);
  s.UndoList(20, 1, songtest::NewList());  // beyond UndoDimension 10
  AddRegion(s.UndoList(20, 1), 0, 0x400, 0, 10);
  s.UndoOperation(20, 1);

  for (unsigned long id : {0x100ul, 0x200ul, 0x300ul})
    EXPECT_EQ(s.IsFileUsed(FileID(id), -1), 1) << id;
  EXPECT_EQ(s.IsFileUsed(FileID(0x400), -1), 0);
  // Leaving out level 3 hides a file used only there, while a file on a track is still found; -1
  // leaves out no level.
  EXPECT_EQ(s.IsFileUsed(FileID(0x200), 3), 0);
  EXPECT_EQ(s.IsFileUsed(FileID(0x100), 3), 1);
  // The clipboard list is still in place, but with operation 0 the level is no longer visited.
  s.UndoOperation(3, 0);
  EXPECT_EQ(s.IsFileUsed(FileID(0x300), -1), 0);

  FileMap map;
  EXPECT_EQ(s.Map(&map, 24, 0), 0);
  EXPECT_EQ(map.LocalTrack(), -1);
  // Tracks 44 to 51 would run past the last track, 47.
  EXPECT_EQ(s.Map(&map, 8, 44), ERR_BAD_TRACK_RANGE);
}

}  // namespace

}  // namespace song_test
