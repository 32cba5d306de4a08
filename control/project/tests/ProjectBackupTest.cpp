// Preparing projects for a backup set on a real FAT image: the playlist
// files in \BACKUP and \RESTORE (read back by mtools) and their counts in the
// data set, the audio files marked and merged into the offset map, the flat
// extent of a project's archived tracks for every fill mode and time range,
// and the backup copy cut to the backed-up range.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "iface/Archiver.h"
#include "control/inc/ProjectFiles.h"
#include "tests/support/AudioFileEngine.h"
#include "model/DataSet.h"
#include "model/FileMap.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_backup_test {

namespace {

using projecttest::kBias;
using projecttest::Signature;
using Set = std::set<std::string>;

size_t Count(std::string const& text, std::string const& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class ProjectBackup : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    archiver = std::make_unique<Archiver>();
    archiver->BackupMap(&map);
    Archiver::LogMask all;
    all.SetAllTracks();
    archiver->ArchiveTracks(all);
  }
  void TearDown() override {
    archiver.reset();
    AudioProjectTest::TearDown();
  }
  void AddRegion(Song* s, int track, long long start, unsigned long file, long long offset,
                 long long length) {
    if (s->RegionList(track) == nullptr) s->RegionList(track, new RegionList(10));
    s->RegionList(track)->AddTail(new Region(SampleNumber(kBias + start), FileID(file),
                                             SampleNumber(offset), SampleNumber(length)),
                                  1);
  }
  // Project 7, current, with regions on files 0x41 (three clusters from the
  // start) and 0x42, an unused file 0x43, and one undo level.
  void AudioProject() {
    MakeFile(0x41, 3);
    MakeFile(0x42, 2);
    MakeFile(0x43, 2);
    Project* entry = controller->System()->Projects()->GetProject(7);
    entry->Name("BACKED UP");
    entry->Timestamp();
    Current("SEVEN");
    Song* s = controller->Song();
    s->Reset(0);
    AddRegion(s, 0, 0, 0x41, 0, 3 * spc);
    AddRegion(s, 1, 5 * spc, 0x42, 0, 2 * spc);
    s->UndoDimension(4);
    s->UndoOperation(0, 1);
    s->UndoList(0, 2, new RegionList(10));
    s->UndoList(0, 2)->AddTail(
        new Region(SampleNumber(kBias), FileID(0x42), SampleNumber(0), SampleNumber(spc)), 1);
    ASSERT_EQ(controller->SaveProject(7, 1, 0), 0) << log->Text();
    ASSERT_EQ(controller->SaveSystem(0), 0);
  }
  unsigned long Blocks(std::string const& file) {
    std::string const text = Extract(file);
    return (text.size() + 511) / 512 + 1;
  }

  OffsetMap map;
  std::unique_ptr<Archiver> archiver;
  DataSet set;
};

TEST_F(ProjectBackup, MarkedProjectLeavesItsPlaylistCountedAndItsAudioMarked) {
  AudioProject();
  controller->ArchiveFormat(4);
  archiver->TimeRange(Archiver::kAll);
  archiver->IncludeUndoLevels(99);
  ASSERT_EQ(controller->DoMarkProject(7, &set), 0) << log->Text();

  std::string const playlist = Extract("BACKUP/PROJ07.TXT");
  EXPECT_NE(playlist.find("VersionNumber=00000123"), std::string::npos);
  EXPECT_EQ(Count(playlist, "BEGIN=Region\r\n"), 3u);
  EXPECT_GT(Count(playlist, "BEGIN=UndoState"), 0u);
  EXPECT_EQ(set.GroupCount(0), Blocks("BACKUP/PROJ07.TXT"));
  DirEntry const* e = Volume()->FindFile("\\BACKUP\\PROJ07.TXT", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->IsArchive());
  // The files of the song and of its undo level, not the unused one.
  EXPECT_EQ(files->marked, (std::set<unsigned long>{0x41, 0x42}));
  ASSERT_EQ(map.Count(), 2);
  long long offset = -1, length = -1;
  ASSERT_EQ(map.Lookup(0x41, &offset, &length), 1);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(length, static_cast<long long>(3 * bytes));
  Project const* copy = set.Projects()->GetProject(7);
  EXPECT_STREQ(copy->Name(), "BACKED UP");
  EXPECT_EQ(copy->OldIndex(), 7);

  // A project that is not on the disk is reported and written empty.
  DataSet none;
  EXPECT_EQ(controller->DoMarkProject(12, &none), 0);
  EXPECT_TRUE(log->Has("Can't load \\PROJECTS\\PROJ12.TXT [File not found]")) << log->Text();
  EXPECT_EQ(Count(Extract("BACKUP/PROJ12.TXT"), "BEGIN=Region\r\n"), 0u);
}

TEST_F(ProjectBackup, SettingsOnlyAndUncountedFormats) {
  AudioProject();
  // Settings only: no regions, no undo levels, nothing merged or marked.
  controller->ArchiveFormat(3);
  archiver->TimeRange(Archiver::kSettingsOnly);
  archiver->IncludeUndoLevels(99);
  ASSERT_EQ(controller->DoMarkProject(7, &set), 0);
  std::string const playlist = Extract("BACKUP/PROJ07.TXT");
  EXPECT_EQ(Count(playlist, "BEGIN=Region\r\n"), 0u);
  EXPECT_EQ(Count(playlist, "BEGIN=UndoState"), 0u);
  EXPECT_EQ(map.Count(), 0);
  EXPECT_TRUE(files->marked.empty());
  EXPECT_EQ(set.GroupCount(0), Blocks("BACKUP/PROJ07.TXT"));

  // Formats 0 to 2: written, neither counted nor given the attribute.
  DataSet other;
  ASSERT_EQ(Volume()->AttribFile("\\BACKUP\\PROJ07.TXT", DirEntry::kArchive, 0), 0);
  controller->ArchiveFormat(1);
  archiver->TimeRange(Archiver::kAll);
  ASSERT_EQ(controller->DoMarkProject(7, &other), 0);
  EXPECT_EQ(Count(Extract("BACKUP/PROJ07.TXT"), "BEGIN=Region\r\n"), 3u);
  EXPECT_EQ(other.GroupCount(0), 0u);
  EXPECT_FALSE(Volume()->FindFile("\\BACKUP\\PROJ07.TXT", 0)->IsArchive());
  EXPECT_EQ(other.Projects()->GetProject(7)->OldIndex(), 7);
}

TEST_F(ProjectBackup, MarkRangeWithoutAnOutPointRunsToTheEndOfTime) {
  AudioProject();
  controller->Song()->AddPoint(new LocatePoint(SampleNumber(kBias + spc), -1, ""));
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  archiver->TimeRange(Archiver::kMarkRange);
  ASSERT_EQ(controller->DoMarkProject(7, &set), 0);
  long long offset = -1, length = -1;
  ASSERT_EQ(map.Lookup(0x41, &offset, &length), 1);
  EXPECT_EQ(offset, static_cast<long long>(bytes));
  EXPECT_EQ(length, static_cast<long long>(2 * bytes));
  ASSERT_EQ(map.Lookup(0x42, &offset, &length), 1);
  EXPECT_EQ(length, static_cast<long long>(2 * bytes));
}

TEST_F(ProjectBackup, SetProjectWritesTheSettingsIntoRestore) {
  AudioProject();
  // Without the folder the file cannot be written: nothing is counted.
  ASSERT_EQ(controller->DoSetProject(7, &set), 0);
  EXPECT_EQ(set.GroupCount(0), 0u);
  EXPECT_NE(log->Text().find("No playlist file \\RESTORE\\PROJ01.TMP!"), std::string::npos);

  ASSERT_EQ(Volume()->CreateDir("\\RESTORE", 0, false), 0);
  ASSERT_EQ(controller->DoSetProject(7, &set), 0);
  std::string const playlist = Extract("RESTORE/PROJ01.TMP");
  EXPECT_NE(playlist.find("BEGIN=Song"), std::string::npos);
  EXPECT_EQ(Count(playlist, "BEGIN=Region\r\n"), 0u);
  EXPECT_EQ(set.GroupCount(0), Blocks("RESTORE/PROJ01.TMP"));
  EXPECT_EQ(set.Projects()->GetProject(1)->OldIndex(), 7);
  EXPECT_STREQ(set.Projects()->GetProject(1)->Name(), "BACKED UP");
  EXPECT_TRUE(files->marked.empty());
}

TEST_F(ProjectBackup, OutOfMemoryLoadStopsMarkingAndSizing) {
  AudioProject();
  int32_t const limit = MORVU_lowMemLimit;
  MORVU_lowMemLimit = 0x7FFFFFFF;
  EXPECT_EQ(controller->DoMarkProject(7, &set), ERR_NO_MEMORY);
  EXPECT_EQ(controller->DoSetProject(7, &set), ERR_NO_MEMORY);
  EXPECT_EQ(controller->DoAddFlatFiles(7, &set, false), 0);
  MORVU_lowMemLimit = limit;
  EXPECT_EQ(set.GroupCount(0), 0u);
  EXPECT_EQ(Names("BACKUP").count("PROJ07.TXT"), 0u);
}

// Two archived tracks, samples 1000-1500 and 3000-4000 on track 0 and
// 2000-6000 on track 1, and audio on a track not archived.
struct FlatCase {
  int timeRange;
  int mode;
  int exportType;
  long long samples;  // bytes at 16 bits, halved
};

TEST_F(ProjectBackup, FlatExtentByFillModeAndTimeRange) {
  FlatCase const cases[] = {
      // The whole project.
      {3, 0, 0, 1500 + 4000},
      {3, 3, 0, 3000 + 4000},
      {3, 4, 0, 3000 + 5000},
      {3, 5, 0, 5000 + 4000},
      {3, 1, 0, 5000 + 5000},
      // Mark in 1500, mark out 5000: every track counts 3500 in mode 1.
      {1, 0, 0, 1000 + 3000},
      {1, 3, 0, 2500 + 3000},
      {1, 1, 0, 3500 + 3500},
      {1, 5, 0, 3500 + 3000},
      {1, 4, 0, 2500 + 3500},
      // From the position 2500.
      {2, 0, 0, 1000 + 3500},
      // Stereo and audio CD exports: the range once.
      {3, 0, 1, 5000},
      {1, 0, 2, 3500},
  };
  Song* s = controller->Song();
  s->AudioFormat(0);
  AddRegion(s, 0, 1000, 0x41, 0, 500);
  AddRegion(s, 0, 3000, 0x41, 500, 1000);
  AddRegion(s, 1, 2000, 0x42, 0, 4000);
  AddRegion(s, 2, 0, 0x43, 0, 9000);
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 1500), -1, ""));
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 5000), -2, ""));
  Archiver::LogMask tracks;
  tracks.SetTrack(0);
  tracks.SetTrack(1);
  archiver->ArchiveTracks(tracks);
  for (FlatCase const& c : cases) {
    archiver->TimeRange(c.timeRange);
    archiver->LinearMode(c.mode);
    controller->Prefs()->ExportType(c.exportType);
    EXPECT_EQ(controller->FlatBackupBytes(s, SampleNumber(kBias + 2500)), 2 * c.samples)
        << "range " << c.timeRange << " mode " << c.mode << " export " << c.exportType;
  }
  s->AudioFormat(2);
  archiver->TimeRange(3);
  archiver->LinearMode(0);
  controller->Prefs()->ExportType(0);
  EXPECT_EQ(controller->FlatBackupBytes(s, SampleNumber(kBias)), 3 * (1500 + 4000));
}

TEST_F(ProjectBackup, FlatFilesAddBlocksOfTheSavedProject) {
  Current("SEVEN");
  Song* s = controller->Song();
  s->Reset(0);
  s->AudioFormat(0);
  AddRegion(s, 0, 0, 0x41, 0, 1000);
  AddRegion(s, 5, 600, 0x42, 0, 1000);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  int const p = controller->PhysicalTracksPerLogicalTrack(0);
  archiver->TimeRange(3);
  archiver->LinearMode(0);
  ASSERT_EQ(controller->DoAddFlatFiles(7, &set, false), 0) << log->Text();
  EXPECT_EQ(set.GroupCount(0), static_cast<unsigned long>((4000 + 511) / 512 * p));

  // Stereo export: twice the range's blocks; the waveform file adds its own.
  ASSERT_EQ(Volume()->CreateDir("\\WAVEFORM", 0, false), 0);
  WriteVolumeFile("\\WAVEFORM\\WAVE00.RAW", std::string(1500, 'w'));
  controller->Prefs()->ExportType(1);
  DataSet stereo;
  ASSERT_EQ(controller->DoAddFlatFiles(7, &stereo, true), 0);
  EXPECT_EQ(stereo.GroupCount(0), static_cast<unsigned long>((3200 + 511) / 512 * p * 2 + 4));
  EXPECT_NE(log->Text().find("Waveform raw file \\WAVEFORM\\WAVE00.RAW 00000004 blocks"),
            std::string::npos);
  // A project that is not on the disk: its status, nothing counted.
  DataSet missing;
  EXPECT_EQ(controller->DoAddFlatFiles(12, &missing, false), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.GroupCount(0), 0u);
}

TEST_F(ProjectBackup, AdjustedCopyRefersToTheCutFiles) {
  Current("SEVEN");
  Song* s = controller->Song();
  s->Reset(0);
  AddRegion(s, 0, 1000, 0x41, 0, 500);     // cut to 1200-1400
  AddRegion(s, 1, 1300, 0x42, 100, 500);   // cut to 1300-1400
  AddRegion(s, 2, 3000, 0x41, 2000, 100);  // outside: goes
  AddRegion(s, 3, 1000, 0x44, 0, 500);     // not backed up: kept
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 1200), -1, ""));
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 1400), -2, ""));
  ASSERT_EQ(controller->SaveProject(7, 1, 1), 0);  // the text save writes \BACKUP
  map.Add(0x41, SampleNumber(200), 0, 0);
  map.Add(0x42, SampleNumber(100), 0, 0);
  archiver->TimeRange(Archiver::kMarkRange);
  ASSERT_EQ(controller->AdjustProject(7), 0) << log->Text();

  Song back(SampleNumber(0), 0, nullptr);
  ASSERT_EQ(M_LoadSong(&back, Volume(), "\\BACKUP\\PROJ07.TXT", 24, 0), 0);
  Song expected(SampleNumber(0), 0, nullptr);
  expected.Name(back.Name());
  AddRegion(&expected, 0, 1200, 0x41, 0, 200);
  AddRegion(&expected, 1, 1300, 0x42, 0, 100);
  AddRegion(&expected, 3, 1000, 0x44, 0, 500);
  EXPECT_EQ(Signature(back), Signature(expected));
  EXPECT_EQ(Names("BACKUP"), (Set{"PROJ07.TXT"}));

  // A copy that is missing or cannot be read: its status, and nothing is
  // written.
  EXPECT_NE(controller->AdjustProject(12), 0);
  std::string const damaged =
      "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000123\r\n"
      "END=VersionRecord\r\n\r\nBEGIN=Song\r\nSampleRate=zz";
  WriteVolumeFile("\\BACKUP\\PROJ09.TXT", damaged);
  EXPECT_NE(controller->AdjustProject(9), 0);
  EXPECT_EQ(Extract("BACKUP/PROJ09.TXT"), damaged);
  EXPECT_EQ(Names("BACKUP"), (Set{"PROJ07.TXT", "PROJ09.TXT"}));
}

}  // namespace

namespace {

// Two DSP cards: each disk group's first disk takes its own tracks.
class TwoCardEngine : public projecttest::VolumeEngine {
 public:
  TwoCardEngine() { SetNumTracks(48); }
  int MarkRegion(Region* region, int, int, ClusterMap*) override {
    marked.insert(region->File().ID());
    return 0;
  }
  std::set<unsigned long> marked;
};

class ProjectBackupTwoCards : public projecttest::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    cards = SwapEngine<TwoCardEngine>();
    MountSecond(MakeVolumeImage("second.img", 8192));
    archiver = std::make_unique<Archiver>();
    archiver->BackupMap(&map);
  }
  void TearDown() override {
    archiver.reset();
    ProjectTest::TearDown();
  }
  TwoCardEngine* cards = nullptr;
  OffsetMap map;
  std::unique_ptr<Archiver> archiver;
};

TEST_F(ProjectBackupTwoCards, EachGroupsPlaylistCarriesItsTracksWhateverTheTimeRange) {
  Current("SEVEN");
  Song* s = controller->Song();
  s->Reset(0);
  for (int t : {3, 30}) {
    if (s->RegionList(t) == nullptr) s->RegionList(t, new RegionList(10));
    s->RegionList(t)->AddTail(new Region(SampleNumber(kBias + 100 * t), FileID(0x500 + t),
                                         SampleNumber(0), SampleNumber(1000)),
                              1);
  }
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0) << log->Text();
  controller->ArchiveFormat(5);
  archiver->TimeRange(Archiver::kSettingsOnly);
  DataSet set;
  ASSERT_EQ(controller->DoMarkProject(7, &set), 0) << log->Text();

  std::string const first = Extract("BACKUP/PROJ07.TXT");
  std::string const keep = path;
  path = secondPath;
  std::string const second = Extract("BACKUP/PROJ07.TXT");
  path = keep;
  // Each copy holds its own 24 tracks' lists, the one region among them.
  EXPECT_EQ(Count(first, "BEGIN=Region\r\n"), 1u);
  EXPECT_NE(first.find("FileID=00000503"), std::string::npos) << first.substr(0, 200);
  EXPECT_EQ(Count(second, "BEGIN=Region\r\n"), 1u);
  EXPECT_NE(second.find("FileID=0100051e"), std::string::npos);
  EXPECT_EQ(set.GroupCount(0), (first.size() + 511) / 512 + 1);
  EXPECT_EQ(set.GroupCount(1), (second.size() + 511) / 512 + 1);
  // Settings only: nothing merged, nothing marked.
  EXPECT_EQ(map.Count(), 0);
  EXPECT_TRUE(cards->marked.empty());

  archiver->TimeRange(Archiver::kAll);
  ASSERT_EQ(controller->DoMarkProject(7, &set), 0);
  // Read back from the second disk, the file carries that disk's group.
  EXPECT_EQ(cards->marked, (std::set<unsigned long>{0x503, 0x100051e}));
  EXPECT_EQ(map.Count(), 0);
}

}  // namespace

}  // namespace project_backup_test
