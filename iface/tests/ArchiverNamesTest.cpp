// The names the archiver builds for flatten folders, project folders and
// flattened files, from what the controller would answer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "iface/Archiver.h"

namespace {

struct Answers {
  std::string project = "My Song ";
  std::string track = "T01-Kick";
  std::string archive;
  int format = 0;
  int first = 0;
  int mode = 0;
  std::set<std::string> folders;
};
// The callbacks read this at the time of the call, so a test changes an answer just by assigning a
// field.
Answers M_A;

class ArchiverNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts each test from the default answers, whatever the one before it left behind.
    M_A = Answers();
    Archiver::NameSource s;
    s.projectName = [](int) { return M_A.project.c_str(); };
    s.trackName = [](Song*, int) { return M_A.track.c_str(); };
    s.stampFields = [](Song*, SampleNumber, int* f) {
      // Distinct values show which field lands where: 05h04m03s02f01 takes them from f[4] down to
      // f[0].
      for (int i = 0; i < 5; i++) f[i] = i + 1;  // f0 = 1 ... f4 = 5
      return M_A.mode;
    };
    s.firstTrack = [] { return M_A.first; };
    s.logicalTracks = [](Song*) { return 24; };
    s.archiveFileName = [] { return M_A.archive.c_str(); };
    s.fileNameOption = [] { return 0; };
    s.fileNameFormat = [] { return M_A.format; };
    s.folderExists = [](int, char const* name) { return M_A.folders.count(name) != 0; };
    Archiver::Names(s);
  }
  void TearDown() override { Archiver::Names(Archiver::NameSource()); }
  std::string Dir(int kind, int project = 7) {
    char name[Archiver::kNameBytes] = {};
    // The status is kept in last, since the name is what Dir returns.
    last = archiver.DeviseDirName(name, project, nullptr, kind);
    return name;
  }
  std::string File(int track = 0, int index = 0) {
    char name[Archiver::kNameBytes] = {};
    EXPECT_EQ(archiver.DeviseFileName(name, 7, nullptr, track, SampleNumber(0), index, false), 0);
    return name;
  }
  Archiver archiver;
  int last = 0;
};

TEST_F(ArchiverNames, FolderNamesAndTheirVersions) {
  EXPECT_EQ(Dir(8), "P007_My_Song");
  EXPECT_EQ(Dir(7), "My Song_01-24_FLAT");
  // The plain name and 03 exist but 02 does not. Expecting 04 shows that the number follows the
  // highest version found and does not fill the gap.
  M_A.folders = {"My Song_01-24_FLAT", "My Song_01-24_FLAT03"};
  EXPECT_EQ(Dir(7), "My Song_01-24_FLAT04");
  // A linked unit's own tracks; the archive name stands for the project's.
  M_A.first = 24;
  // With 24 as the first track and 24 logical tracks the range reads 25-48, and the colon becomes
  // an underscore.
  M_A.archive = "Mix:1";
  EXPECT_EQ(Dir(7), "Mix_1_25-48_FLAT");
  M_A.project = "";
  EXPECT_EQ(Dir(8), "P007_UNTITLED");
  // 99 versions exist: refused, and said so.
  M_A.archive = "";
  M_A.first = 0;
  M_A.folders.clear();
  M_A.folders.insert("UNTITLED_01-24_FLAT");
  // The project name is still empty from above, hence UNTITLED. The plain name counts as version
  // one, and 02 to 99 bring the total to 99.
  for (int v = 2; v <= 99; v++)
    M_A.folders.insert("UNTITLED_01-24_FLAT" + std::string(v < 10 ? "0" : "") + std::to_string(v));
  Dir(7);
  EXPECT_EQ(last, 25);
}

TEST_F(ArchiverNames, PresetFileNameFormats) {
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
  // The number in a name is the index plus one in four digits, so index 9 gives 0010. A track name
  // that already begins with T01- does not get the prefix twice, and "Overheads Left" is cut to 12
  // characters.
  for (Case const& c : cases) {
    M_A.format = c.format;
    M_A.track = c.track;
    EXPECT_EQ(File(0, c.index), c.name) << c.format << " " << c.track;
  }
  // Bars and beats, and a track name with characters a file cannot hold.
  M_A.format = 1;
  // In this mode the same fields give 05w003b02b01c: f[4], f[2], f[1] and f[0] appear, while f[3],
  // the 4, does not.
  M_A.mode = 1;
  M_A.track = "A/B";
  EXPECT_EQ(File(), "T01-A_B-05w003b02b01c.WAV");
}

}  // namespace
