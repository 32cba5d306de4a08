// The names the archiver builds for flatten folders, project folders and
// flattened files, from what the controller would answer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "control/inc/ArchiverNames.h"
#include "iface/Archiver.h"

namespace archiver_names_test {
namespace {

// What the lambdas installed in SetUp answer. A test changes a field, and the next name built is
// made from the new value.
struct Answers {
  std::string project = "My Song ";
  std::string track = "T01-Kick";
  std::string archive;
  int format = 0;
  int first = 0;
  int mode = 0;
  std::set<std::string> folders;
};
// Global because the lambdas capture nothing. The c_str() pointers they hand out point into these
// strings and hold only until the string is changed.
Answers M_A;

class ArchiverNames : public ::testing::Test {
 protected:
  void SetUp() override {
    M_A = Answers();
    Archiver::NameSource s;
    s.projectName = [](int) { return M_A.project.c_str(); };
    s.trackName = [](Song*, int) { return M_A.track.c_str(); };
    // Five different values, so that a field put in the wrong place shows in the expected name.
    // The returned mode picks the notation: 0 gives 05h04m03s02f01, 1 gives 05w003b02b01c, 2 gives
    // 05w0003f02f01s.
    s.stampFields = [](Song*, SampleNumber, int* f) {
      for (int i = 0; i < 5; i++) f[i] = i + 1;  // f0 = 1 ... f4 = 5
      return M_A.mode;
    };
    s.firstTrack = [] { return M_A.first; };
    // With firstTrack this makes the range in folder names: first 24 and 24 tracks give 25-48.
    s.logicalTracks = [](Song*) { return 24; };
    s.archiveFileName = [] { return M_A.archive.c_str(); };
    s.fileNameOption = [] { return 0; };
    s.fileNameFormat = [] { return M_A.format; };
    s.folderExists = [](int, char const* name) { return M_A.folders.count(name) != 0; };
    Archiver::Names(s);
    InstallArchiverNameBuilders(true);
  }
  // Puts an empty source back, so that the installed lambdas and the test's answers do not outlive
  // the test.
  void TearDown() override {
    InstallArchiverNameBuilders(false);
    Archiver::Names(Archiver::NameSource());
  }
  // The status goes to last, which the next call overwrites. The song may be null here because the
  // lambdas ignore it.
  std::string Dir(int kind, int project = 7) {
    char name[Archiver::kNameBytes] = {};
    last = archiver.DeviseDirName(name, project, nullptr, kind);
    return name;
  }
  // Both track and index count from 0, while the name counts from 1: track 23 with index 98 gives
  // T24-0099.
  std::string File(int track = 0, int index = 0) {
    char name[Archiver::kNameBytes] = {};
    EXPECT_EQ(archiver.DeviseFileName(name, 7, nullptr, track, SampleNumber(0), index, false), 0);
    return name;
  }
  Archiver archiver;
  int last = 0;
};

TEST_F(ArchiverNames, FolderNamesAndTheirVersions) {
  // The trailing blank of "My Song " is dropped in both kinds; only the project folder turns the
  // inner blank into "_".
  EXPECT_EQ(Dir(8), "P007_My_Song");
  EXPECT_EQ(Dir(7), "My Song_01-24_FLAT");
  M_A.folders = {"My Song_01-24_FLAT", "My Song_01-24_FLAT03"};
  // The new version follows the highest one present: 02 is free, yet 03 leads to 04.
  EXPECT_EQ(Dir(7), "My Song_01-24_FLAT04");
  // A linked unit's own tracks; the archive name stands for the project's.
  M_A.first = 24;
  M_A.archive = "Mix:1";
  EXPECT_EQ(Dir(7), "Mix_1_25-48_FLAT");
  M_A.project = "";
  // The archive name is still "Mix:1" here, so this also shows that a project folder does not take
  // it.
  EXPECT_EQ(Dir(8), "P007_UNTITLED");
  // 99 versions exist: refused, and said so.
  M_A.archive = "";
  M_A.first = 0;
  M_A.folders.clear();
  M_A.folders.insert("UNTITLED_01-24_FLAT");
  // The plain name counts as version 1, so the loop starts at 2, with two digits as the builder
  // writes them.
  for (int v = 2; v <= 99; v++)
    M_A.folders.insert("UNTITLED_01-24_FLAT" + std::string(v < 10 ? "0" : "") + std::to_string(v));
  Dir(7);
  EXPECT_EQ(last, 25);
}

// Data-set folders are named by the data-set number, which steps on by
// 1, 2, 3 ... past names taken and keeps where it ended.
TEST_F(ArchiverNames, DataSetFoldersStepPastTakenNumbersAndKeepTheNumber) {
  // Third case: 4 is taken, 4+1=5 is taken, 5+2=7 is taken, 7+3=10 is free. In the fourth, 98+1=99
  // is taken and 99+2=101 becomes 01.
  struct Case {
    int number;
    std::set<std::string> taken;
    char const* name;
    int kept;
  } const cases[] = {
      {4, {}, "DSET04", 4},
      {4, {"DSET04"}, "DSET05", 5},
      {4, {"DSET04", "DSET05", "DSET07"}, "DSET10", 10},
      {98, {"DSET98", "DSET99"}, "DSET01", 1},  // past 99 back to the start
      {-3, {}, "DSET97", 97},
  };
  M_A.project = "Not used";
  for (Case const& c : cases) {
    M_A.folders = c.taken;
    // Set anew for each case, since the Dir call below moves the number on.
    archiver.DataSetNumber(c.number);
    EXPECT_EQ(Dir(3), c.name) << c.number;
    EXPECT_EQ(last, 0);
    EXPECT_EQ(archiver.DataSetNumber(), c.kept) << c.number;
  }
}

TEST_F(ArchiverNames, PresetFileNameFormats) {
  // A track name of up to 8 characters leaves room for the stamp with its letters. A longer one is
  // cut to 12 and gets the bare digits; either way the longest name comes to 31 characters.
  struct Case {
    int format;
    char const* track;
    int index;
    char const* name;
  } const cases[] = {
      {0, "T01-Kick", 0, "T01-0001.WAV"},
      {1, "T01-Kick", 0, "T01-Kick-05h04m03s02f01.WAV"},
      {1, "", 0, "T01-05h04m03s02f01.WAV"},
      {1, "Overheads Left", 0, "T01-Overheads Le-0504030201.WAV"},
      {2, "T01-Kick", 0, "T01-My Song-05h04m03s02f01.WAV"},
      {3, "T01-Kick", 2, "T01-0003-Kick.WAV"},
      {3, "", 2, "T01-0003.WAV"},
      {4, "Kick", 0, "T01-0001-My Song.WAV"},
      {5, "Kick", 9, "My Song-T01-0010.WAV"},
  };
  for (Case const& c : cases) {
    M_A.format = c.format;
    M_A.track = c.track;
    EXPECT_EQ(File(0, c.index), c.name) << c.format << " " << c.track;
  }
  // Bars and beats, and a track name with characters a file cannot hold.
  M_A.format = 1;
  M_A.mode = 1;
  M_A.track = "A/B";
  EXPECT_EQ(File(), "T01-A_B-05w003b02b01c.WAV");
}

TEST_F(ArchiverNames, StampsTrackNumbersOfALinkedUnitAndCleanedNames) {
  // A leading track number is removed from the track name only when it is the track's own: on T25,
  // "T01-Kick" stays whole. If nothing is left after that, the dash goes too.
  struct Case {
    int mode;   // the song's display mode
    int first;  // the first track of this unit
    int format;
    char const* track;
    char const* name;
  } const cases[] = {
      {2, 0, 1, "Kick", "T01-Kick-05w0003f02f01s.WAV"},
      {2, 0, 1, "Overheads Left", "T01-Overheads Le-0500030201.WAV"},
      {0, 0, 7, "Kick", "T01-Kick-05h04m03s02f01.WAV"},  // above 5: as 1
      {0, 24, 3, "T25-Kick", "T25-0001-Kick.WAV"},
      {0, 24, 3, "T01-Kick", "T25-0001-T01-Kick.WAV"},
      {0, 0, 3, "Vox??", "T01-0001-Vox.WAV"},
      {0, 0, 3, "T01-", "T01-0001.WAV"},
  };
  for (Case const& c : cases) {
    M_A.mode = c.mode;
    M_A.first = c.first;
    M_A.format = c.format;
    M_A.track = c.track;
    EXPECT_EQ(File(), c.name) << c.format << " " << c.track;
  }
  // A project folder takes 22 characters of the name, blanks made "_".
  M_A.project = "A rather long project name";
  // The 22nd character is the blank after "project"; it is dropped as a trailing blank, not turned
  // into "_".
  EXPECT_EQ(Dir(8), "P007_A_rather_long_project");
  M_A.project = "Mix / Take 2  ";
  EXPECT_EQ(Dir(8), "P007_Mix___Take_2");
}

TEST_F(ArchiverNames, ExportFoldersAndFileNamesOfTheArchive) {
  M_A.project = "SONG";
  // Versions matter only once the plain name is taken, so SONG_EXPORT99 alone changes nothing. In
  // 97-120 the third digit takes the place of the underscore before BWAV.
  struct Folder {
    std::set<std::string> present;
    int first;
    int kind;
    char const* name;
  } const folders[] = {
      {{}, 0, 0, "SONG_EXPORT"},
      {{"SONG_EXPORT", "SONG_EXPORT05"}, 0, 0, "SONG_EXPORT06"},
      {{"SONG_EXPORT99"}, 0, 0, "SONG_EXPORT"},
      {{}, 24, 5, "SONG_25-48_BWAV"},
      {{}, 96, 6, "SONG_97-120BWAV"},
      {{}, 0, 4, "SONG_01-24_MORVU"},
  };
  for (Folder const& f : folders) {
    M_A.folders = f.present;
    M_A.first = f.first;
    EXPECT_EQ(Dir(f.kind), f.name);
    EXPECT_EQ(last, 0);
  }
  M_A.first = 0;
  // The base is cut to 16 characters, blanks and characters no file name
  // holds dealt with.
  M_A.folders.clear();
  M_A.project = "A very long name: of a song ";
  // The cut after 16 characters falls just before the colon, so no "_" appears for it.
  EXPECT_EQ(Dir(0), "A very long name_EXPORT");
  M_A.project = "Mix?  ";
  EXPECT_EQ(Dir(0), "Mix_EXPORT");

  // The track's own prefix is found in small letters and without a dash too. "Bass Sol" and "Bass
  // Solo" stand on either side of the 8-character limit for the long stamp.
  struct Name {
    int format;
    char const* track;
    int number;  // the track counted from 0
    int index;
    char const* name;
  } const names[] = {
      {3, "T03-Bass", 2, 0, "T03-0001-Bass.WAV"},
      {3, "t03Bass", 2, 0, "T03-0001-Bass.WAV"},
      {3, "T04-Bass", 2, 0, "T03-0001-T04-Bass.WAV"},
      {1, "Bass Solo", 0, 0, "T01-Bass Solo-0504030201.WAV"},
      {1, "Bass Sol", 0, 0, "T01-Bass Sol-05h04m03s02f01.WAV"},
      {1, "Lead*Vox", 0, 0, "T01-Lead_Vox-05h04m03s02f01.WAV"},
      {0, "Bass", 23, 98, "T24-0099.WAV"},
  };
  for (Name const& n : names) {
    M_A.format = n.format;
    M_A.track = n.track;
    EXPECT_EQ(File(n.number, n.index), n.name) << n.track;
  }
  // The stereo file keeps the typed name; its later chunks are numbered.
  M_A.archive = "MIX-stereo.wav";
  char name[Archiver::kNameBytes] = {};
  // Called directly because File() passes false for the last argument. Index 0 leaves even the
  // small ".wav" alone; index 1 puts 2 before the extension, which becomes ".WAV".
  archiver.DeviseFileName(name, 7, nullptr, 0, SampleNumber(0), 0, true);
  EXPECT_STREQ(name, "MIX-stereo.wav");
  archiver.DeviseFileName(name, 7, nullptr, 0, SampleNumber(0), 1, true);
  EXPECT_STREQ(name, "MIX-stereo2.WAV");
}

}  // namespace

}  // namespace archiver_names_test
