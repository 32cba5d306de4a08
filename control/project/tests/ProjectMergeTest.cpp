// Merging restored projects of a data set into the system's project list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvuSwitches.h"

#include "iface/Archiver.h"
#include "control/inc/ProjectFiles.h"
#include "tests/support/AudioFileEngine.h"
#include "model/DataSet.h"
#include "model/FileMap.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_merge_test {
namespace {

using projecttest::kBias;
using projecttest::Signature;

class ProjectMerge : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    // mmd writes the folder into the image from outside, so the image is mounted again before use.
    // The engine that serves the audio files must then be given the new volume, since MakeFile
    // below works on it.
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::RESTORE"}).Succeeded());
    Mount(image);
    files->volume = engine->volume;
    MakeFile(0x51, 2);
    MakeFile(0x52, 2);
    MakeFile(0x53, 2);
    // Projects 1 to 4 are taken, so the first merged project must become number 5. Their names
    // SYS1 to SYS4 let a test provoke a name clash.
    for (int n = 1; n <= 4; n++) {
      Project* entry = controller->System()->Projects()->GetProject(n);
      entry->Name(("SYS" + std::to_string(n)).c_str());
      entry->Timestamp();
      controller->Prefs()->CurProject(n);
      ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 0, 0), 0);
      ASSERT_EQ(controller->SaveProject(n, 1, 0), 0);
    }
    controller->Prefs()->CurProject(1);
    ASSERT_EQ(controller->SaveSystem(0), 0);
  }
  // A restored project: its entry in the data set and its file in \RESTORE.
  void Restored(int j, char const* name, std::initializer_list<unsigned long> ids, bool selected) {
    Project* entry = set.Projects()->GetProject(j);
    entry->Name(name);
    entry->Timestamp();
    entry->SelectedFlag(selected ? 1 : 0);
    Song s(SampleNumber(0), 0, nullptr);
    s.Reset(1);
    int t = 0;
    for (unsigned long id : ids) {
      // One region per file, each on a track of its own: the first id goes to track 0, the second
      // to track 1 at kBias + 100. A test can thus tell from the track which id it began with.
      if (s.RegionList(t) == nullptr) s.RegionList(t, new RegionList(10));
      s.RegionList(t)->AddTail(
          new Region(SampleNumber(kBias + 100 * t), FileID(id), SampleNumber(0), SampleNumber(spc)),
          1);
      t++;
    }
    // The file carries the number of the data set's entry, not the one the system will give it:
    // entry 3 is written to \RESTORE\PROJ03.TMP.
    char path[40];
    std::snprintf(path, sizeof path, "\\RESTORE\\PROJ%02d.TMP", j);
    ASSERT_EQ(M_SaveSong(&s, Volume(), path, 24, 0, 1, 99), 0);
    // Kept under the data set's number, so a test must look up expected[3] for what became system
    // project 5.
    expected[j] = Signature(s);
  }
  // Loads the project into the temporary song, leaving the current one alone, and returns its
  // signature from the first bar on. What stands before that bar is not compared. A signature
  // without a bar would make substr throw.
  std::string Regions(int project) {
    EXPECT_EQ(controller->LoadProject(project, 0, nullptr, 1, 0), 0);
    std::string sig = Signature(*controller->TempSong());
    return sig.substr(sig.find('|'));
  }
  DataSet set;
  std::map<int, std::string> expected;
};

TEST_F(ProjectMerge, SelectedProjectsGetTheNextNumbersAndKeepEveryRegion) {
  // Entry 5 is not selected and uses up no number: entry 3 becomes system project 5 and entry 7
  // becomes 6. Entry 7 shares its name with system project 2.
  Restored(3, "MIX", {0x51, 0x52}, true);
  Restored(5, "SKIPPED", {0x53}, false);
  Restored(7, "SYS2", {0x52, 0x53}, true);
  ASSERT_EQ(controller->DoMergeProjects(&set, nullptr), 0) << log->Text();
  EXPECT_EQ(log->Count("Dataset PROJ03 'MIX' ---> System PROJ05"), 1) << log->Text();
  EXPECT_EQ(log->Count("Dataset PROJ07 'SYS2"), 1);
  EXPECT_EQ(log->Count("---> System PROJ06"), 1);
  EXPECT_EQ(log->Count("2 projects merged successfully."), 1);
  ProjectArray* system = controller->System()->Projects();
  EXPECT_TRUE(system->GetProject(5)->IsDefined());
  EXPECT_TRUE(system->GetProject(6)->IsDefined());
  EXPECT_FALSE(system->GetProject(7)->IsDefined());
  // A name that the system had already comes one version higher.
  EXPECT_EQ(system->GetProject(5)->Version(), 1);
  // The version is measured against project 2, the one that already had the name SYS2. Project 5,
  // whose name is new, starts at version 1.
  EXPECT_EQ(system->GetProject(6)->Version(), system->GetProject(2)->Version() + 1);
  EXPECT_EQ(Regions(5), expected[3].substr(expected[3].find('|')));
  EXPECT_EQ(Regions(6), expected[7].substr(expected[7].find('|')));
  // The text files left in \RESTORE go by the new system numbers, not by 3 and 7.
  EXPECT_EQ(Names("RESTORE").count("PROJ05.TXT"), 1u);
  EXPECT_EQ(Names("RESTORE").count("PROJ06.TXT"), 1u);
  EXPECT_EQ(log->Count("Project 005 is fine."), 1);
  // Projects 5 and 6 came from selected entries, but the selection must not be carried into the
  // system's list.
  for (int n = 1; n <= 6; n++) EXPECT_EQ(system->GetProject(n)->SelectedFlag(), 0) << n;
}

// A restore's project names the archived files; the archiver's map gives the
// restored ones. A file the restore did not bring back is lost and counted.
TEST_F(ProjectMerge, RegionsAreMappedThroughTheRestoreMap) {
  // The map below knows 0x91 and 0x92 but not 0x99, so the third track's region has no file to
  // point to.
  Restored(2, "ARCH", {0x91, 0x92, 0x99}, true);
  // The archiver is not an argument of DoMergeProjects, so it has to be alive, with its map set,
  // while the merge runs.
  Archiver archiver;
  FileMap restore(1);
  restore.Add(0x91, 0x52);
  restore.Add(0x92, 0x53);
  archiver.RestoreMap(&restore);
  // The loss was found at load and the repair left nothing to fix.
  ASSERT_EQ(controller->DoMergeProjects(&set, nullptr), 0) << log->Text();
  // The error count is printed as four hex digits: one lost region gives 0001H. The merge itself
  // still returns 0.
  EXPECT_EQ(log->Count("PROJ05 merged with 0001H mapping errors"), 1) << log->Text();
  EXPECT_EQ(log->Count("1 projects merged, 1 with 0001H errors."), 1);
  EXPECT_EQ(controller->LoadProject(5, 0, nullptr, 1, 0), 0);
  Song* song = controller->TempSong();
  for (int t = 0; t < 2; t++) {
    ASSERT_NE(song->RegionList(t), nullptr) << t;
    ASSERT_EQ(song->RegionList(t)->GetCount(), 1) << t;
    RegionList::Position p = song->RegionList(t)->GetHeadPosition();
    EXPECT_EQ(song->RegionList(t)->GetNext(p)->File().ID(), t == 0 ? 0x52u : 0x53u);
  }
  // Either no list or an empty one will do, as long as no region with the unmapped id is left.
  EXPECT_TRUE(song->RegionList(2) == nullptr || song->RegionList(2)->IsEmpty());
  // The loss is marked in the song by a locate point. Its name counts tracks from one, so track
  // index 2 gives LostTrk3.
  ASSERT_EQ(song->NumPoints(), 1);
  EXPECT_STREQ(song->SortedPoint(0)->Name(), "LostTrk3");
  EXPECT_NE(controller->System()->Projects()->GetProject(5)->ErrorCount(), 0);
}

// With waveforms on, each group's waveform data is restored when the
// restore brought it, else made from the merged audio.
TEST_F(ProjectMerge, WaveformsAreRestoredOrMadePerGroup) {
  // The switch is global to the program, so its value is kept here and put back when both merges
  // are done.
  int32_t const saved = MORVU_grafixWaveFlag;
  MORVU_grafixWaveFlag = 1;
  Archiver archiver;
  FileMap restore(1);
  // The id maps to itself: the audio is already in place, and the test is about the waveforms
  // alone.
  restore.Add(0x51, 0x51);
  archiver.RestoreMap(&restore);
  archiver.SaveVolume(Volume());
  Restored(2, "WAVES", {0x51}, true);
  // With this flag set the waveforms are restored; with it cleared, before the second merge, they
  // are made from the audio.
  archiver.WaveformFlag(1);
  ASSERT_EQ(controller->DoMergeProjects(&set, nullptr), 0) << log->Text();
  // The calls of the first merge are copied and the list emptied, so that the second merge's calls
  // are counted by themselves.
  std::vector<std::string> const restored = files->waves;
  files->waves.clear();
  // Left selected, entry 2 would be merged a second time and take number 6, which the checks below
  // expect for MADE.
  set.Projects()->GetProject(2)->SelectedFlag(0);
  Restored(3, "MADE", {0x51}, true);
  archiver.WaveformFlag(0);
  ASSERT_EQ(controller->DoMergeProjects(&set, nullptr), 0) << log->Text();
  MORVU_grafixWaveFlag = saved;
  // One call for each of eight groups. The sizes are asserted first because the loop indexes both
  // lists up to 7.
  ASSERT_EQ(restored.size(), 8u);
  ASSERT_EQ(files->waves.size(), 8u);
  for (int g = 0; g < 8; g++) {
    EXPECT_EQ(restored[g], "restore " + std::to_string(g) + " volume map");
    EXPECT_EQ(files->waves[g], "make " + std::to_string(g));
  }
  // The merged song carries the waveform flag.
  EXPECT_EQ(log->Count("Dataset PROJ03 'MADE' ---> System PROJ06"), 1);
  ASSERT_EQ(controller->LoadProject(6, 0, nullptr, 1, 0), 0);
  EXPECT_EQ(controller->TempSong()->WaveFormFlag(), 1);
}

TEST_F(ProjectMerge, NothingToMergeIsAProjectLoadError) {
  // The entry is defined and selected, but no file was written for it in \RESTORE. The merge must
  // fail with 7 and leave project 5 undefined.
  Project* entry = set.Projects()->GetProject(4);
  entry->Name("GONE");
  entry->Timestamp();
  entry->SelectedFlag(1);
  EXPECT_EQ(controller->DoMergeProjects(&set, nullptr), 7);
  EXPECT_EQ(log->Count("'\\RESTORE\\PROJ*4*.TMP' file not found"), 1);
  EXPECT_FALSE(controller->System()->Projects()->GetProject(5)->IsDefined());
}

}  // namespace

}  // namespace project_merge_test
