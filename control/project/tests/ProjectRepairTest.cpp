// Project repair on projects damaged on purpose: audio files on a FAT
// image, one with a broken chain, and region lists with each fault kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "control/inc/ProjectErrors.h"
#include "tests/support/AudioFileEngine.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/System.h"

namespace project_repair_test {
namespace {

using projecttest::kBias;

class ProjectRepair : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    good = MakeFile(0x31, 4);
    broken = MakeFile(0x32, 5);
    // The third cluster's link is bad: the chain ends in a bad mark.
    FAT* fat = static_cast<Fat32Volume*>(Volume())->FAT();
    fat->SetNextCluster(broken[1], fat->BadValue());
    ASSERT_EQ(Volume()->Update(1), 0);
  }
  static RegionList* List(std::vector<Region> const& regions) {
    auto* l = new RegionList(10);
    for (Region const& r : regions) l->AddTail(new Region(r), 1);
    return l;
  }
  Region At(long long start, unsigned long id, long long offset, long long length) {
    return Region(SampleNumber(start), FileID(id), SampleNumber(offset), SampleNumber(length));
  }
  void Set(Song* s, int track, std::vector<Region> const& regions) {
    if (RegionList* old = s->RegionList(track)) {
      old->DestroyAll();
      delete old;
    }
    s->RegionList(track, List(regions));
  }
  // Project 7 saved with a fault of each kind on its own track.
  void Damaged() {
    Current("R");
    Song* s = controller->Song();
    for (int t = 0; t < 24; t++) Set(s, t, {});
    Set(s, 0, {At(kBias, 0x31, 0, 0)});  // zero length
    Set(s, 1, {At(0x3000000 - 1, 0x31, 0, spc), At(0x3000000 + 2 * spc, 0x31, 0, spc)});
    Set(s, 2, {At(kBias, 0x77, 0, spc)});        // no such file
    Set(s, 3, {At(kBias, 0x32, 0, 3 * spc)});    // into the bad cluster
    Set(s, 4, {At(kBias, 0x32, 2 * spc, spc)});  // in the bad cluster
    Set(s, 6, {At(kBias, 0x31, 0, 4 * spc)});    // fine
    Set(s, 30, {At(kBias, 0x31, 0, spc)});       // no such track
    // An undo level of a clipboard operation: its list and its clip list.
    s->UndoDimension(10);
    s->UndoOperation(0, 2);
    s->UndoList(0, 6, List({At(kBias, 0x31, 0, 0)}));
    s->UndoClip(0)->List(6, List({At(kBias, 0x77, 0, spc)}));
    s->UndoLevel(0);
    ASSERT_EQ(controller->SaveProject(7, 1, 1), 0) << log->Text();
  }
  std::vector<unsigned long> good, broken;
};

TEST_F(ProjectRepair, ACheckCountsEveryFaultKindPerTrackAndChangesNothing) {
  Damaged();
  ProjectErrors errors;
  ASSERT_EQ(controller->DoRepairProject(0, 7, &errors, nullptr), 0) << log->Text();
  struct Row {
    int track, length, file, disk;
  } const rows[] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 1, 0},
                    {4, 0, 1, 0}, {5, 0, 0, 0}, {6, 1, 1, 0}};
  for (Row const& r : rows) {
    EXPECT_EQ(errors.LengthErrors(r.track + 1), r.length) << r.track;
    EXPECT_EQ(errors.FileErrors(r.track + 1), r.file) << r.track;
    EXPECT_EQ(errors.DiskErrors(r.track + 1), r.disk) << r.track;
  }
  EXPECT_EQ(errors.LengthErrors(0), 3);
  EXPECT_EQ(errors.FileErrors(0), 4);
  EXPECT_EQ(errors.DiskErrors(0), 0);
  EXPECT_EQ(log->Count("TRACK  1: ZERO LENGTH! [S"), 1);
  EXPECT_EQ(log->Count("TRACK  2: INVALID REGION TIME! [S"), 1);
  EXPECT_EQ(log->Count("TRACK  3: FILE NOT FOUND! [S"), 1);
  EXPECT_EQ(log->Count("TRACK  4: BAD CLUSTER! [S"), 1);
  EXPECT_EQ(log->Count("TRACK  7: UNDO LEVEL  1: ZERO LENGTH!"), 1);
  EXPECT_EQ(log->Count("TRACK  7: UNDO LEVEL  1: FILE NOT FOUND!"), 1);
  EXPECT_EQ(log->Count("Project 007 has "), 1);

  // Counting adds up over runs; the check changed nothing on disk.
  ASSERT_EQ(controller->DoRepairProject(0, 7, &errors, nullptr), 0);
  EXPECT_EQ(errors.LengthErrors(0), 6);
  EXPECT_EQ(errors.FileErrors(4), 2);
}

TEST_F(ProjectRepair, AFixRemovesAndTruncatesAsItCounts) {
  Damaged();
  ProjectErrors errors;
  ASSERT_EQ(controller->DoRepairProject(1, 7, &errors, nullptr), 0) << log->Text();
  EXPECT_EQ(Track(0), "");
  EXPECT_EQ(Track(1),
            std::to_string(0x3000000 + 2 * spc - kBias) + ":49:0:" + std::to_string(spc) + " ");
  EXPECT_EQ(Track(2), "");
  EXPECT_EQ(Track(3), "0:50:0:" + std::to_string(2 * spc) + " ");
  EXPECT_EQ(log->Count("TRACK  4: TRUNCATING Region"), 1);
  EXPECT_EQ(Track(4), "");
  EXPECT_EQ(Track(6), "0:49:0:" + std::to_string(4 * spc) + " ");
  EXPECT_NE(controller->DirtyMask() & 0x01, 0u);

  // Saved and checked again: nothing is left to find.
  ASSERT_EQ(controller->SaveProject(7, 1, 1), 0);
  ProjectErrors again;
  ASSERT_EQ(controller->DoRepairProject(0, 7, &again, nullptr), 0) << log->Text();
  EXPECT_EQ(again.TotalErrors(0), 0);
  EXPECT_EQ(log->Count("Project 007 is fine."), 1);
}

TEST_F(ProjectRepair, ATrackTheEngineLacksIsOneDiskErrorAndAFixEmptiesIt) {
  // Tracks 24 to 47 have no disk here.
  std::unique_ptr<RegionList> list(
      List({At(kBias, 0x31, 0, spc), At(kBias + 2 * spc, 0x31, 0, spc)}));
  ProjectErrors errors;
  EXPECT_EQ(controller->RepairRegionList(0, 7, &errors, nullptr, 30, 0, list.get()), 0);
  EXPECT_EQ(errors.DiskErrors(31), 1);
  EXPECT_EQ(errors.DiskErrors(0), 1);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(controller->RepairRegionList(1, 7, &errors, nullptr, 30, 0, list.get()), 0);
  EXPECT_EQ(errors.DiskErrors(31), 2);
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(log->Count("TRACK 31: Removing ALL 2 regions!"), 1);
  EXPECT_EQ(controller->RepairRegionList(1, 7, &errors, nullptr, 30, 0, nullptr), -1);
}

TEST_F(ProjectRepair, ADamagedClipboardOfTheSameFormatIsCheckedAsProjectZero) {
  Current("C");
  Song* s = controller->Song();
  for (int t = 0; t < 24; t++) Set(s, t, {});
  ASSERT_EQ(controller->SaveProject(7, 1, 1), 0);
  Clipboard* clip = controller->System()->Clip();
  clip->List(1, List({At(kBias, 0x77, 0, spc)}));
  clip->SourceAudioFormat(theQD6->AudioFormat());
  ProjectErrors errors;
  // An empty clipboard (length 0) is not checked.
  ASSERT_EQ(controller->DoRepairProject(0, 7, &errors, nullptr), 0);
  EXPECT_EQ(log->Count("System clipboard"), 0);
  clip->Length(SampleNumber(spc));
  ASSERT_EQ(controller->DoRepairProject(0, 7, &errors, nullptr), 0);
  EXPECT_EQ(errors.FileErrors(2), 1);
  EXPECT_EQ(log->Count("System clipboard has 0001H errors"), 1);
}

}  // namespace

}  // namespace project_repair_test
