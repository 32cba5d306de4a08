// A pass recorded through the record stream onto a FAT image disk, then
// merged: the track plays the recorded samples at the punch's place, and an
// abandoned pass leaves the song alone and its files off the disk (mtools
// lists what is left).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/edit/tests/EditPrefs.h"
#include "EditUndo.h"
#include "PunchIn.h"
#include "control/edit/tests/PassHost.h"
#include "control/edit/tests/RecordStreamFixture.h"
#include "model/ControllerHooks.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"

namespace rstest {
namespace punch_in_record_test {
namespace {

using regiontest::Describe;

class PunchInRecordTest : public RecordStreamTest, public edittest::EditPrefs {
 protected:
  void SetUp() override {
    RecordStreamTest::SetUp();
    InstallPrefs();
    host.song.UndoDimension(4);
    MountBoth();
  }
  void TearDown() override {
    for (int l = 0; l < Song::kUndoLevels; l++) host.song.UndoReset(l);
    for (int t = 0; t < Song::kTracks; t++) host.song.RegionList(t)->DestroyAll();
    RemovePrefs();
    RecordStreamTest::TearDown();
  }
  // A punch of three clusters and a part-filled one at 2 s.
  void Pass() {
    PunchIn(96000);
    Recorded(first, 0, S);
    Recorded(first, 0, S);
    Recorded(first, 0, S);
    Recorded(first, 0, 600);
    PunchOut(false, 600);
  }
  void Merge() { ::PunchIn(&host, &undo).Merge(); }
  // The audio files on the image, the volume written first.
  std::vector<std::string> Files() {
    for (auto& v : engine.volumes) {
      EXPECT_EQ(v.second->ReclaimReservedClusters(0), 0);
      EXPECT_EQ(v.second->Update(1), 0);
    }
    platform::RunResult const r = Tool("/usr/bin/mdir", {"-b", "-i", images[kId], "::AUDIO"});
    std::vector<std::string> out;
    size_t at = 0;
    while (at < r.output.size()) {
      size_t const end = r.output.find('\n', at);
      std::string const line = r.output.substr(at, end - at);
      if (line.find(".SND") != std::string::npos) out.push_back(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }

  PassHost host;
  EditUndo undo{&host};
};

TEST_F(PunchInRecordTest, RecordedPassPlaysOnItsTrack) {
  Pass();
  ASSERT_EQ(engine.IsNewRegions(), 1);
  Merge();
  EXPECT_EQ(engine.IsNewRegions(), 0);
  RegionList const* list = host.song.RegionList(track);
  ASSERT_EQ(list->GetCount(), 1) << Describe(*list);
  Region const* r = list->GetHead();
  NewRegion const merged = MergedRegion(r, track);
  EXPECT_EQ(merged.start, 96000);
  EXPECT_EQ(host.song.UndoOperation(host.song.UndoLevel()), 1);
  // The take is in the song: the reclaim keeps it.
  EXPECT_EQ(Files().size(), 1u);
  // The take lies on its track in whole clusters of its file, which holds
  // them: what was recorded, then the silence the board left in the last
  // cluster.
  EXPECT_EQ(merged.length, 4 * S);
  auto want = Expected(96000, 3 * S + 600);
  want.resize(4 * S, 0);
  EXPECT_EQ(Played(merged), want);
  EXPECT_EQ(list->Integrity(1, 0, 0, nullptr), 1);
  EXPECT_EQ(RecordStream::NewFilesMap()->Count(), 0);
}

TEST_F(PunchInRecordTest, AbandonedPassLeavesNoFileBehind) {
  Pass();
  ASSERT_EQ(Files().size(), 1u);
  host.abort = 1;
  Merge();
  EXPECT_EQ(engine.IsNewRegions(), 0);
  EXPECT_TRUE(host.song.RegionList(track)->IsEmpty());
  EXPECT_EQ(host.song.UndoOperation(host.song.UndoLevel()), 0);
  EXPECT_TRUE(Files().empty());
  platform::RunResult const check = Tool("/usr/sbin/fsck.vfat", {"-n", images[kId]});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

}  // namespace
}  // namespace punch_in_record_test
}  // namespace rstest
