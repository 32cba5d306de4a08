// Marking every project and reclaiming the audio that none of them uses,
// counted in free clusters of the FAT image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/inc/ClusterMap.h"
#include "tests/support/AudioFileEngine.h"
#include "model/Clipboard.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_marks_test {
namespace {

using projecttest::kBias;

class ProjectMarks : public projecttest::AudioProjectTest {
 protected:
  Region* At(long long start, unsigned long id, long long offset, long long length) {
    return new Region(SampleNumber(start), FileID(id), SampleNumber(offset), SampleNumber(length));
  }
  RegionList* List(Region* r) {
    auto* l = new RegionList(10);
    l->AddTail(r, 1);
    return l;
  }
  // Project n defined and saved; fill puts its regions into the song.
  template <class Fill>
  void Saved(int n, Fill fill) {
    Project* entry = controller->System()->Projects()->GetProject(n);
    entry->Name(("P" + std::to_string(n)).c_str());
    entry->Timestamp();
    controller->Prefs()->CurProject(n);
    ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 0, 0), 0);
    fill(controller->Song());
    ASSERT_EQ(controller->SaveProject(n, 1, 0), 0) << log->Text();
    ASSERT_EQ(controller->SaveSystem(0), 0);
  }
  bool Has(unsigned long id) { return Names("AUDIO").count(Name(id)) != 0; }
};

TEST_F(ProjectMarks, ReclaimFreesExactlyTheAudioNoProjectUndoLevelOrClipboardUses) {
  MakeFile(0x41, 4);  // project 1 uses its first two clusters
  MakeFile(0x42, 3);  // project 2's undo level uses it all
  MakeFile(0x43, 2);  // only an undo level with its undo flag set
  MakeFile(0x44, 5);  // nobody
  MakeFile(0x45, 2);  // project 2's undo clipboard
  Saved(1, [&](Song* s) { projecttest::SetTrack(s, 0, List(At(kBias, 0x41, 0, 2 * spc))); });
  Saved(2, [&](Song* s) {
    s->UndoDimension(10);
    s->UndoOperation(0, 6);
    s->UndoList(0, 1, List(At(kBias, 0x42, 0, 3 * spc)));
    s->UndoOperation(1, 2);
    s->UndoClip(1)->List(2, List(At(kBias, 0x45, 0, 2 * spc)));
    s->UndoOperation(2, 6);
    s->UndoFlag(2, 1);
    s->UndoList(2, 1, List(At(kBias, 0x43, 0, 2 * spc)));
    s->UndoLevel(2);
  });
  controller->Prefs()->CurProject(1);

  // Marking alone marks the files in use and deletes nothing.
  ASSERT_EQ(controller->DoMarkAllAudioFiles(nullptr), 0) << log->Text();
  EXPECT_EQ(files->marked, (std::set<unsigned long>{0x41, 0x42, 0x45}));
  EXPECT_EQ(log->Count("Marking current project 1"), 1);

  unsigned long const before = FreeClusters();
  controller->Prefs()->SuperReclaimFlag(1);
  int failed = 0;
  ASSERT_EQ(controller->DoReclaimSpace(0, &failed, nullptr, 0), 0) << log->Text();
  ASSERT_EQ(Volume()->Update(1), 0);
  EXPECT_EQ(FreeClusters() - before, 2u + 2u + 5u);
  EXPECT_TRUE(Has(0x41));
  EXPECT_TRUE(Has(0x42));
  EXPECT_TRUE(Has(0x45));
  EXPECT_FALSE(Has(0x43));
  EXPECT_FALSE(Has(0x44));
  EXPECT_EQ(Chain(0x41).size(), 2u);
  platform::RunResult const fsck = Fsck();
  EXPECT_TRUE(fsck.Succeeded()) << fsck.output;
}

TEST_F(ProjectMarks, AFailingProjectIsNamedAndNothingIsReclaimed) {
  MakeFile(0x44, 5);
  Saved(3, [&](Song* s) {
    projecttest::SetTrack(s, 0, List(At(kBias, 0x99, 0, spc)));
  });  // no such file
  unsigned long const before = FreeClusters();
  int failed = 0;
  EXPECT_EQ(controller->DoReclaimSpace(0, &failed, nullptr, 0), 23);
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(FreeClusters(), before);
  EXPECT_TRUE(Has(0x44));
}

TEST_F(ProjectMarks, RecoveryGathersUnusedFilesOfEqualSizeIntoTakes) {
  MakeFile(0x41, 2);
  for (unsigned long id : {0x61ul, 0x62ul, 0x63ul}) MakeFile(id, 3);
  MakeFile(0x64, 1);
  Saved(1, [&](Song* s) { projecttest::SetTrack(s, 0, List(At(kBias, 0x41, 0, 2 * spc))); });

  // A minimum longer than every file takes nothing.
  int in = 1;
  ASSERT_EQ(controller->DoReclaimSpace(1, &in, nullptr, 0), 0) << log->Text();
  EXPECT_EQ(controller->Prefs()->CurProject(), 2);
  EXPECT_EQ(Track(0), "");

  controller->Prefs()->CurProject(1);
  in = 0;
  ASSERT_EQ(controller->DoReclaimSpace(1, &in, nullptr, 0), 0) << log->Text();
  int const made = controller->Prefs()->CurProject();
  EXPECT_EQ(log->Count("Recovering audio to PROJ=03 'RECOVERED"), 1) << log->Text();
  ASSERT_EQ(made, 3);
  long long const take = 3 * spc;
  long long const rate = controller->Song()->SampleRate();
  long long const next = (take / rate + 2) * rate;
  EXPECT_EQ(Track(0), "0:97:0:" + std::to_string(take) + " " + std::to_string(next) +
                          ":100:0:" + std::to_string(spc) + " ");
  EXPECT_EQ(Track(1), "0:98:0:" + std::to_string(take) + " ");
  EXPECT_EQ(Track(2), "0:99:0:" + std::to_string(take) + " ");
  EXPECT_EQ(controller->Song()->NumUserPoints(), 2);  // one per take
}

}  // namespace

}  // namespace project_marks_test
