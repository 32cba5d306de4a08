// The space a flatten of a project needs for its silence clusters.
#include <gtest/gtest.h>

#include <string>

#include "control/tests/AudioFileEngine.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace {

using projecttest::kBias;

class ProjectFlatten : public projecttest::AudioProjectTest {
 protected:
  void Add(Song* s, int track, long long start, long long length) {
    if (s->RegionList(track) == nullptr) s->RegionList(track, new RegionList(10));
    s->RegionList(track)->AddTail(
        new Region(SampleNumber(start), FileID(0x71), SampleNumber(0), SampleNumber(length)), 1);
  }
  long long Required(int front, int gaps) {
    controller->FlattenFillFront(front);
    controller->FlattenFillGaps(gaps);
    long long bytes = -1;
    EXPECT_EQ(controller->DoFlattenFilesRequiredSpace(7, &bytes), 0) << log->Text();
    return bytes;
  }
};

TEST_F(ProjectFlatten, SilenceCountsWholeClustersOfGapsAndOfTheFront) {
  MakeFile(0x71, 4);
  Current("F");
  Song* s = controller->Song();
  for (int t = 0; t < 24; t++) {
    if (RegionList* l = s->RegionList(t)) l->DestroyAll();
  }
  long long const earliest = kBias + 10 * spc;
  // Track 0: a gap of three and a half clusters, then one that abuts.
  Add(s, 0, earliest + 10 * spc, 2 * spc);
  Add(s, 0, earliest + 15 * spc + spc / 2, spc);
  Add(s, 0, earliest + 16 * spc + spc / 2, spc);
  // Track 1 holds the project's earliest region.
  Add(s, 1, earliest, spc);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);

  EXPECT_EQ(Required(0, 0), 0);
  EXPECT_EQ(Required(0, 1), 3 * static_cast<long long>(bytes));
  // Filling all adds the ten clusters in front of track 0's first region.
  EXPECT_EQ(Required(1, 1), 13 * static_cast<long long>(bytes));
  // Front filling alone fills nothing.
  EXPECT_EQ(Required(1, 0), 0);
}

}  // namespace
