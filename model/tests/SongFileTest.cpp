// The song's text and binary forms: whole songs written and read back field
// by field, track ranges, every binary version the reader takes (files laid
// out by hand as each version wrote them), the reading rules, and damaged
// files that must be refused without losing what was read before.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "ErrorCodes.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/SongFixture.h"

namespace song_file_test {
namespace {

using modeltest::TextFile;
using modeltest::TextLines;
using songtest::kBias;

class SongFile : public modeltest::SongFileModelTest {
 protected:
  int SaveText(char const* name, Song const& s, int count = 24, int first = 0, int tracks = 1,
               int most = 99, unsigned long version = Song::kVersion) {
    return Save<TextFileStream>(
        name, version, [&](FileStream* f) { return s.Export(f, count, first, tracks, most); });
  }
  int SaveBinary(char const* name, Song const& s, int count = 24, int first = 0) {
    return Save<BinaryFileStream>(name, Song::kVersion,
                                  [&](FileStream* f) { return s.Write(f, count, first); });
  }
  int LoadText(char const* name, Song& s, int count = 24, int first = 0, int group = -1,
               int most = 99) {
    return Load<TextFileStream>(name, Song::kVersion, [&](FileStream* f) {
      return s.Import(f, count, first, group, most);
    });
  }
  int LoadBinary(char const* name, Song& s, int count = 24, int first = 0, int group = -1) {
    return Load<BinaryFileStream>(name, Song::kVersion,
                                  [&](FileStream* f) { return s.Read(f, count, first, group); });
  }
  // The file read into a new song and written again in the same form is the
  // same file.
  void ExpectWrittenAgainAlike(bool text, char const* name, char const* again) {
    Song s(SampleNumber(0), 0, "");
    ASSERT_EQ(text ? LoadText(name, s) : LoadBinary(name, s), 0);
    ASSERT_EQ(text ? SaveText(again, s) : SaveBinary(again, s), 0);
    EXPECT_EQ(HostFile(name), HostFile(again));
  }
};

// Both forms of a full song read back into a new song equal in every field;
// the binary file written again from the copy is the same file, which also
// covers the fields that have no accessor.
TEST_F(SongFile, WholeSongRoundTripsInBothForms) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  ASSERT_EQ(SaveText("SONG.TXT", a), 0);
  ASSERT_EQ(SaveBinary("SONG.BIN", a), 0);

  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    Song b(SampleNumber(0), 0, "OTHER");
    ASSERT_EQ(text ? LoadText("SONG.TXT", b) : LoadBinary("SONG.BIN", b), 0);
    songtest::ExpectSameSettings(a, b);
    songtest::ExpectSameTracks(a, b, 48, 0, 0);
    songtest::ExpectSamePoints(a, b);
    songtest::ExpectSameNotes(a, b);
    // Written oldest first (slot UndoLevel+1 on), read into slots 0 on.
    EXPECT_EQ(b.UndoDimension(), 10);
    EXPECT_EQ(b.UndoLevel(), 1);
    songtest::ExpectSameUndo(a, b, 0, 0);
    songtest::ExpectSameUndo(a, b, 1, 1);
    for (int slot = 2; slot < Song::kUndoLevels; slot++) EXPECT_EQ(b.UndoOperation(slot), 0);
  }
  ExpectWrittenAgainAlike(false, "SONG.BIN", "AGAIN.BIN");
}

// The text form carries the reserved words only in part; the rest of the
// song is the same file again.
TEST_F(SongFile, TextWrittenAgainIsTheSameFile) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  ASSERT_EQ(SaveText("SONG.TXT", a), 0);
  ExpectWrittenAgainAlike(true, "SONG.TXT", "AGAIN.TXT");
}

TEST_F(SongFile, TrackRangeMapsSlotsBothWays) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a, 8, 16);
  ASSERT_EQ(SaveText("R.TXT", a, 8, 16), 0);
  ASSERT_EQ(SaveBinary("R.BIN", a, 8, 16), 0);
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    Song b(SampleNumber(0), 0, "");
    b.TrackName(39, "KEEP 39");
    b.SlipSample(12, 55);
    songtest::AddRegion(b.RegionList(0), 5, 0x09000000, 0, 10);
    ASSERT_EQ(text ? LoadText("R.TXT", b, 8, 40) : LoadBinary("R.BIN", b, 8, 40), 0);
    songtest::ExpectSameTracks(a, b, 8, 16, 40);
    EXPECT_STREQ(b.TrackName(39), "KEEP 39");
    EXPECT_EQ(b.SlipSample(12), 55);
    EXPECT_EQ(b.RegionList(0)->GetCount(), 1);
    EXPECT_TRUE(b.RegionList(16)->IsEmpty());
    // The undo lists follow the range: track 17 of level 0 (slot 1), track
    // 23 of level 1 (slot 7), the clipboard's track 16 (slot 0).
    songtest::ExpectSameLists(a.UndoList(0, 17), b.UndoList(0, 41), "undo");
    ASSERT_NE(b.UndoList(1, 47), nullptr);
    songtest::ExpectSameLists(a.UndoList(1, 23), b.UndoList(1, 47), "undo");
    ASSERT_NE(b.UndoClip(1)->List(40), nullptr);
    songtest::ExpectSameLists(a.UndoClip(1)->List(16), b.UndoClip(1)->List(40), "clip");
  }
  // Slots beyond the count hold blanks.
  bool sawEmptySlot = false;
  for (auto const& [k, v] : TextLines(HostFile("R.TXT")))
    if (k == "TrackName08") sawEmptySlot = v.empty();
  EXPECT_TRUE(sawEmptySlot);
}

TEST_F(SongFile, TracksFlagZeroWritesNamesButNoAudio) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  ASSERT_EQ(SaveText("NT.TXT", a, 24, 0, 0), 0);
  Song b(SampleNumber(0), 0, "");
  ASSERT_EQ(LoadText("NT.TXT", b), 0);
  for (int t = 0; t < 24; t++) {
    EXPECT_STREQ(b.TrackName(t), a.TrackName(t));
    EXPECT_EQ(b.SlipSample(t), 0);
    EXPECT_TRUE(b.RegionList(t)->IsEmpty());
  }
}

// Versions 280 to 290 as those versions wrote them, and 291 as written by
// the song itself: every field the version holds is read, the others keep
// their values; 32-bit samples before 289.
TEST_F(SongFile, ReadsEveryBinaryVersion) {
  QD6 engine;
  theQD6 = &engine;
  SONG_DebugFlag = 1;
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  // 32-bit files hold positions below 2^31; the older list format has no
  // mask.
  a.RemovePoint(108);
  a.RegionList(0)->ContainsEdits(0);
  a.TrackNotes(1, "BASS DI");
  for (int v = 280; v <= 291; v++) {
    SCOPED_TRACE("version " + std::to_string(v));
    std::string const file = "V" + std::to_string(v) + ".BIN";
    if (v == 291) {
      ASSERT_EQ(SaveBinary(file.c_str(), a), 0);
    } else {
      ASSERT_EQ(
          Save<BinaryFileStream>(file.c_str(), v,
                                 [&](FileStream* f) { return songtest::WriteOldSong(f, v, a); }),
          0);
    }
    log->Clear();
    Song b(SampleNumber(0), 0, "");
    b.InputRouting(3, 77);
    b.DigitalInLeft(9);
    b.TheatreModeAction(0x55);
    ASSERT_EQ(LoadBinary(file.c_str(), b), 0);
    EXPECT_EQ(log->Has("Song: Reading 32-bit SampleNumbers"), v < 289);
    EXPECT_EQ(FileSystem::ByteRatio(), 3);  // told the 24-bit format

    EXPECT_STREQ(b.Name(), a.Name());
    EXPECT_EQ(b.StartTime().Sample(), a.StartTime().Sample());
    EXPECT_EQ(b.SyncOffset().Sample(), a.SyncOffset().Sample());
    EXPECT_EQ(b.SampleRate(), a.SampleRate());
    EXPECT_EQ(b.StartMarkOffset(), a.StartMarkOffset());
    EXPECT_EQ(b.BeatsPerBar(), a.BeatsPerBar());
    EXPECT_EQ(b.InputRouting(3), v >= 290 ? a.InputRouting(3) : 77);
    EXPECT_EQ(b.DigitalInLeft(), v >= 290 ? a.DigitalInLeft() : 9);
    EXPECT_EQ(b.TheatreModeAction(), v >= 289 ? a.TheatreModeAction() : 0x55u);
    EXPECT_EQ(b.FileFlattenMungeRatio(), v >= 289 ? 100u : 85u);
    songtest::ExpectSameTracks(a, b, 24, 0, 0);
    songtest::ExpectSamePoints(a, b);
    EXPECT_STREQ(b.ProjNotes(0), a.ProjNotes(0));
    EXPECT_STREQ(b.TrackNotes(1), "BASS DI");

    EXPECT_EQ(b.UndoLevel(), 1);
    for (int slot = 0; slot < 2; slot++) {
      EXPECT_EQ(b.UndoOperation(slot), a.UndoOperation(slot));
      EXPECT_EQ(b.UndoCurSample(slot).Sample(), a.UndoCurSample(slot).Sample());
      for (int t = 0; t < 24; t++)
        songtest::ExpectSameLists(a.UndoList(slot, t), b.UndoList(slot, t), "undo");
      EXPECT_EQ(b.UndoNPE(slot)->EditXfadeTime(), a.UndoNPE(slot)->EditXfadeTime());
      // The oldest layout has no play crossfade time.
      EXPECT_EQ(b.UndoNPE(slot)->PlayXfadeTime(), v == 280 ? 5 : a.UndoNPE(slot)->PlayXfadeTime());
    }
    Clipboard const* clip = b.UndoClip(1);
    EXPECT_EQ(clip->Length().Sample(), 4800);
    EXPECT_EQ(clip->SourceProjNum(), 4);
    songtest::ExpectSameLists(a.UndoClip(1)->List(0), clip->List(0), "clip");
  }
  SONG_DebugFlag = 0;
  theQD6 = nullptr;
}

TEST_F(SongFile, BinaryVersionsOutsideTheRangeAreRefusedUntouched) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  for (unsigned long v : {279ul, 292ul}) {
    ASSERT_EQ(Save<BinaryFileStream>("X.BIN", v, [&](FileStream* f) { return a.Write(f, 24, 0); }),
              0);
    Song b(SampleNumber(0), 0, "UNTOUCHED");
    EXPECT_EQ(LoadBinary("X.BIN", b), ERR_WRONG_OP_SYSTEM) << v;
    EXPECT_STREQ(b.Name(), "UNTOUCHED");
    EXPECT_EQ(b.NumPoints(), 0);
    EXPECT_TRUE(b.RegionList(0)->IsEmpty());
  }
}

TEST_F(SongFile, ReadingRulesOfTheSongRecord) {
  // A text song record without some of its keys: each takes its reader's
  // default.
  Song::DefaultSampleRate(44100);
  Song::DefaultSmpteRate(1);
  {
    Song plain(SampleNumber(0), 0, "MINIMAL");
    plain.StartTime(SampleNumber(kBias + 16));
    ASSERT_EQ(SaveText("FULL.TXT", plain), 0);
  }
  std::string text;
  for (auto const& [k, v] : TextLines(HostFile("FULL.TXT"))) {
    static std::set<std::string> const dropped = {"SampleRate",
                                                  "SMPTERate",
                                                  "SlaveSync",
                                                  "PreRoll",
                                                  "DigitalInRight",
                                                  "DigitalInAllTracksFlag",
                                                  "DigitalInTracksPref",
                                                  "DigitalInTracksPrefHigh",
                                                  "FileFlattenMungeRatio",
                                                  "StartMarkOffset"};
    if (dropped.count(k)) continue;
    std::string value = v;
    if (k == "UndoFormat") value = "00000000";
    if (k == "BEGIN") text += "\r\n";
    text += k + "=" + value + "\r\n";
  }
  PutHostFile("MIN.TXT", text);
  Song::DefaultFFOAOffset(12);
  Song b(SampleNumber(0), 0, "");
  b.PreRoll(9);
  b.SampleRate(8000);
  b.DigitalInRight(7);
  b.DigitalInAllTracksFlag(1);
  b.DigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType>());
  b.FileFlattenMungeRatio(100);
  b.UndoDimension(3);
  ASSERT_EQ(LoadText("MIN.TXT", b), 0);
  EXPECT_STREQ(b.Name(), "MINIMAL");
  EXPECT_EQ(b.StartTime().Sample(), kBias + 16);
  EXPECT_EQ(b.SampleRate(), 44100);
  EXPECT_EQ(b.SmpteRate(), 1);
  EXPECT_EQ(b.SlaveSync(), 1);
  EXPECT_EQ(b.PreRoll(), 2);
  EXPECT_EQ(b.DigitalInRight(), 1);
  EXPECT_EQ(b.DigitalInAllTracksFlag(), 0);
  EXPECT_EQ(b.DigitalInTracksPref().Mask(0), 0xFFFFFFFFul);
  EXPECT_EQ(b.FileFlattenMungeRatio(), 85u);
  // The class default start mark of 12 is read as 12 minutes.
  EXPECT_EQ(b.StartMarkOffset(), 0xC0000);
  // No undo section ("UndoFormat" 0): the class default dimension.
  EXPECT_EQ(b.UndoDimension(), Song::DefaultUndoDimension());
  EXPECT_EQ(b.UndoFormat(), 256);
  EXPECT_TRUE(log->Has("10 undo levels allocated"));
  Song::DefaultSampleRate(48000);
  Song::DefaultSmpteRate(5);
  Song::DefaultFFOAOffset(0xC0000);

  // Binary: a start mark of 15 minutes and a fill ratio that is neither 85
  // nor 100.
  Song a(SampleNumber(0), 0, "");
  a.StartMarkOffset(15);
  a.FileFlattenMungeRatio(90);
  ASSERT_EQ(SaveBinary("R.BIN", a), 0);
  Song c(SampleNumber(0), 0, "");
  ASSERT_EQ(LoadBinary("R.BIN", c), 0);
  EXPECT_EQ(c.StartMarkOffset(), 0xF0000);
  EXPECT_EQ(c.FileFlattenMungeRatio(), 85u);
}

TEST_F(SongFile, NotesAreFiledLineByLine) {
  Song a(SampleNumber(0), 0, "");
  ASSERT_EQ(SaveText("N0.TXT", a), 0);
  a.ProjNotes(4, "AB");
  ASSERT_EQ(SaveText("N1.TXT", a), 0);

  auto notes = [&](char const* file) {
    std::vector<std::pair<std::string, std::string>> out;
    bool in = false;
    for (auto const& kv : TextLines(HostFile(file))) {
      if (kv.first == "BEGIN")
        in = kv.second == "ProjAndTrackNotes";
      else if (in && kv.first != "END")
        out.push_back(kv);
    }
    return out;
  };
  using KV = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(notes("N0.TXT"),
            (KV{{"ProjNotesTotalLen", "00000000"}, {"TrackNotesTotalLen", "00000000"}}));
  EXPECT_EQ(notes("N1.TXT"), (KV{{"ProjNotesTotalLen", "0000000f"},
                                 {"ProjNotesLines", "00000001"},
                                 {"ProjNotesLineNumber", "00000005"},
                                 {"ProjNotesLineLen05", "00000002"},
                                 {"ProjNotesLine05", "AB"},
                                 {"TrackNotesTotalLen", "00000000"}}));

  // Several lines come back from the text form, each in its own line.
  a.ProjNotes(0, "ONE");
  a.ProjNotes(97, "NINETY-EIGHT");
  a.TrackNotes(10, "ELEVEN");
  a.TrackNotes(11, "TWELVE");
  ASSERT_EQ(SaveText("N2.TXT", a), 0);
  Song b(SampleNumber(0), 0, "");
  b.ProjNotes(50, "CLEARED BY THE FILE");
  ASSERT_EQ(LoadText("N2.TXT", b), 0);
  songtest::ExpectSameNotes(a, b);

  // A file without project notes leaves the song's as they are.
  Song c(SampleNumber(0), 0, "");
  c.ProjNotes(2, "STAYS");
  ASSERT_EQ(LoadText("N0.TXT", c), 0);
  EXPECT_STREQ(c.ProjNotes(2), "STAYS");
}

TEST_F(SongFile, OlderSingleTextProjectNotes) {
  std::string const longText(300, 'N');
  PutHostFile("OLD.TXT", TextFile(276, {"", "BEGIN=ProjAndTrackNotes", "ProjNotesTotalLen=00000010",
                                        "ProjNotesLines=00000000", "ProjNotes=OLD STYLE NOTES",
                                        "TrackNotesTotalLen=00000000", "END=ProjAndTrackNotes"}));
  Song b(SampleNumber(0), 0, "");
  ASSERT_EQ(LoadText("OLD.TXT", b), 0);
  // At most "ProjNotesTotalLen" - 4 bytes: 11 characters and the end.
  EXPECT_STREQ(b.ProjNotes(0), "OLD STYLE N");

  // In the binary form the one text may run over several lines' worth; it
  // is kept in lines of 255 characters.
  Song a(SampleNumber(0), 0, "");
  ASSERT_EQ(SaveBinary("OLD.BIN", a), 0);
  std::string bin = HostFile("OLD.BIN");
  // Replace the notes (two zero words at the end) with the older form.
  bin.resize(bin.size() - 8);
  modeltest::PutWord(&bin, 300 + 1 + 4);
  modeltest::PutWord(&bin, 0);
  modeltest::PutWord(&bin, 300);
  bin += longText;
  bin.push_back('\0');
  modeltest::PutWord(&bin, 0);
  PutHostFile("OLD.BIN", bin);
  Song c(SampleNumber(0), 0, "");
  ASSERT_EQ(LoadBinary("OLD.BIN", c), 0);
  EXPECT_EQ(std::string(c.ProjNotes(0)), longText.substr(0, 255));
  EXPECT_EQ(std::string(c.ProjNotes(1)), longText.substr(255));
}

// A binary file that ends early loads with what it held; a text file keeps
// its defaults for what is missing.
TEST_F(SongFile, BinaryFileEndingEarlyLoadsWhatItHeld) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  ASSERT_EQ(SaveBinary("FULL.BIN", a), 0);
  std::string const full = HostFile("FULL.BIN");
  // Cut inside the track notes: the project notes are there.
  std::string const tail = "VOX DOUBLE";
  size_t const at = full.find(tail);
  ASSERT_NE(at, std::string::npos);
  PutHostFile("CUT.BIN", full.substr(0, at + 3));
  Song b(SampleNumber(0), 0, "");
  ASSERT_EQ(LoadBinary("CUT.BIN", b), 0);
  EXPECT_STREQ(b.ProjNotes(98), "LAST LINE");
  EXPECT_STREQ(b.TrackNotes(0), "KICK");
  songtest::ExpectSameTracks(a, b, 24, 0, 0);
}

// ---- damaged files --------------------------------------------------------------

class SongFileDamage : public SongFile {
 protected:
  // The text file of song a with one line replaced.
  void PutTextWith(char const* name, Song const& a, std::string const& key,
                   std::string const& value, std::string const& record = "") {
    ASSERT_EQ(SaveText("ORIG.TXT", a), 0);
    std::string file = HostFile("ORIG.TXT");
    size_t from = 0;
    if (!record.empty()) from = file.find("BEGIN=" + record);
    size_t const at = file.find("\r\n" + key + "=", from);
    ASSERT_NE(at, std::string::npos) << key;
    size_t const end = file.find("\r\n", at + 2);
    file.replace(at, end - at, "\r\n" + key + "=" + value);
    PutHostFile(name, file);
  }
};

TEST_F(SongFileDamage, PointCountOutOfRangeIsRefusedKeepingTheSongRecord) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  for (std::string const count : {"0000006d", "ffffffff", "7fffffff"}) {
    SCOPED_TRACE(count);
    PutTextWith("BAD.TXT", a, "PointCount", count);
    Song b(SampleNumber(0), 0, "");
    EXPECT_EQ(LoadText("BAD.TXT", b), ERR_DATA_CORRUPTED);
    EXPECT_STREQ(b.Name(), a.Name());
    EXPECT_EQ(b.SampleRate(), a.SampleRate());
    EXPECT_STREQ(b.TrackName(23), a.TrackName(23));
    EXPECT_EQ(b.NumPoints(), 0);
    EXPECT_TRUE(b.RegionList(0)->IsEmpty());
  }
  // The binary form too: "PointCount" of 200.
  ASSERT_EQ(SaveBinary("GOOD.BIN", a), 0);
  std::string bin = HostFile("GOOD.BIN");
  // PointCount then InfoRecSize 0 then the tempo: find the count of 4 before
  // the beats per ten minutes (900).
  std::string pattern;
  modeltest::PutWord(&pattern, 4);
  modeltest::PutWord(&pattern, 0);
  modeltest::PutWord(&pattern, 900);
  size_t const at = bin.find(pattern);
  ASSERT_NE(at, std::string::npos);
  bin[at] = static_cast<char>(200);
  PutHostFile("BAD.BIN", bin);
  Song c(SampleNumber(0), 0, "");
  EXPECT_EQ(LoadBinary("BAD.BIN", c), ERR_DATA_CORRUPTED);
  EXPECT_STREQ(c.TrackName(5), a.TrackName(5));
  EXPECT_EQ(c.NumPoints(), 0);
}

TEST_F(SongFileDamage, PointPastTheEndOfTimeIsRefusedKeepingThePointsBefore) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  // The last point ("LAST", 4147199999) moves beyond the end of time.
  PutTextWith("BAD.TXT", a, "SongOffsetHigh", "00000010", "LocatePoint\r\nPointName=LAST");
  for (int pass = 0; pass < 2; pass++) {
    Song b(SampleNumber(0), 0, "");
    if (pass == 0) {
      EXPECT_EQ(LoadText("BAD.TXT", b), ERR_DATA_CORRUPTED);
    } else {
      ASSERT_EQ(SaveBinary("GOOD.BIN", a), 0);
      std::string bin = HostFile("GOOD.BIN");
      size_t const at = bin.find("LAST");
      ASSERT_NE(at, std::string::npos);
      bin[at - 12 + 4] = 0x10;  // high word of the position
      PutHostFile("BAD.BIN", bin);
      EXPECT_EQ(LoadBinary("BAD.BIN", b), ERR_DATA_CORRUPTED);
    }
    SCOPED_TRACE(pass == 0 ? "text" : "binary");
    ASSERT_EQ(b.NumPoints(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(b.Index2Point(i)->ID(), a.Index2Point(i)->ID());
    EXPECT_EQ(b.Point(108), nullptr);
    EXPECT_STREQ(b.Name(), a.Name());
  }
}

TEST_F(SongFileDamage, NoteCountsOutOfRangeAreRefusedKeepingTheSong) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  PutTextWith("BAD.TXT", a, "TrackNotesTracks", "000000c8");
  Song b(SampleNumber(0), 0, "");
  b.TrackNotes(3, "BEFORE");
  EXPECT_EQ(LoadText("BAD.TXT", b), ERR_DATA_CORRUPTED);
  EXPECT_STREQ(b.ProjNotes(98), "LAST LINE");  // read before the bad count
  EXPECT_STREQ(b.TrackNotes(3), "BEFORE");
  songtest::ExpectSameTracks(a, b, 24, 0, 0);
  songtest::ExpectSamePoints(a, b);

  // Note numbers and lengths outside the area are skipped or cut.
  a.ProjNotes(1, "SECOND");
  PutTextWith("ODD.TXT", a, "ProjNotesLineNumber", "00000096");
  Song c(SampleNumber(0), 0, "");
  ASSERT_EQ(LoadText("ODD.TXT", c), 0);
  EXPECT_STREQ(c.ProjNotes(0), "");
  EXPECT_STREQ(c.ProjNotes(1), "SECOND");
}

TEST_F(SongFileDamage, UndoCountOutOfRangeIsRefusedKeepingTracksAndPoints) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  PutTextWith("BAD.TXT", a, "UndoLevelsUsed", "7fffffff");
  Song b(SampleNumber(0), 0, "");
  EXPECT_EQ(LoadText("BAD.TXT", b), ERR_DATA_CORRUPTED);
  songtest::ExpectSameTracks(a, b, 24, 0, 0);
  songtest::ExpectSamePoints(a, b);
  EXPECT_EQ(b.UndoOperation(0), 0);
}

TEST_F(SongFileDamage, TrackRangesBeyondTheSongAreRefused) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a);
  ASSERT_EQ(SaveBinary("GOOD.BIN", a), 0);
  int const ranges[][2] = {{25, 0}, {8, 44}, {-1, 0}, {4, -2}};
  for (auto const& [count, first] : ranges) {
    Song b(SampleNumber(0), 0, "SAME");
    EXPECT_EQ(LoadBinary("GOOD.BIN", b, count, first), ERR_BAD_TRACK_RANGE);
    EXPECT_STREQ(b.Name(), "SAME");
    EXPECT_EQ(SaveBinary("NO.BIN", a, count, first), ERR_BAD_TRACK_RANGE);
  }
}

}  // namespace

}  // namespace song_file_test
