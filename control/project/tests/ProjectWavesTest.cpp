// The waveform files of projects: counted into a backup data set from the
// files on the image, rebuilt for the current song, and reloaded into the
// display with the play lists sent from where the transport stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "tests/support/ProjectFixture.h"
#include "tests/support/GrafixRecorder.h"
#include "engine/WaveFormCache.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Song.h"

namespace project_waves_test {

namespace {

using projecttest::kBias;

class WaveEngine : public projecttest::VolumeEngine {
 public:
  int MakeBackupClusterList(CDList<CWaveClusterData>&, int group, int disk) override {
    calls.push_back("list " + std::to_string(group) + std::to_string(disk));
    return 0;
  }
  int BackupWaveClusterData(CDList<CWaveClusterData>&, int group, int disk) override {
    calls.push_back("map " + std::to_string(group) + std::to_string(disk));
    return 0;
  }
  int ClearMarks() override {
    calls.push_back("clear");
    return 0;
  }
  int MarkRegion(Region* region, int, int project, ClusterMap*) override {
    calls.push_back("mark " + std::to_string(static_cast<unsigned long>(region->File())) + " p" +
                    std::to_string(project));
    return 0;
  }
  int MakeWaves(LongOpBlock*, int lastOnly) override {
    calls.push_back("waves " + std::to_string(lastOnly));
    return 5;  // an engine failure is not passed on
  }
  int Cue(SampleNumber at) override {
    cues.push_back(at.Sample() - kBias);
    return QD6::Cue(at);
  }
  std::vector<std::string> calls;
  std::vector<long long> cues;
};

class ProjectWaves : public projecttest::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    waves = SwapEngine<WaveEngine>();
    savedWave = MORVU_grafixWaveFlag;
    savedDebugWin = MORVU_debugWinOnlyFlag;
    MORVU_grafixWaveFlag = 1;
    MORVU_debugWinOnlyFlag = 0;
  }
  void TearDown() override {
    MORVU_grafixWaveFlag = savedWave;
    MORVU_debugWinOnlyFlag = savedDebugWin;
    waveFormCache.DeleteTrackBuffers();
    waveFormCache.MakeInactive();
    ProjectTest::TearDown();
  }
  // A host file of that many bytes copied into the image by mcopy, then the
  // image served afresh.
  void Put(std::string const& folder, std::string const& name, size_t bytes) {
    Tool("/usr/bin/mmd", {"-D", "s", "-i", image, "::" + folder});
    std::string const host = temp + "/" + name;
    MakeHostFile(host, std::string(bytes, 'w'));
    ASSERT_TRUE(
        Tool("/usr/bin/mcopy", {"-o", "-i", image, host, "::" + folder + "/" + name}).Succeeded());
    Mount(image);
  }
  // The groups DoAddWaveforms counts into set for volume 0 (it answers 0
  // whatever it finds).
  unsigned long AddedGroups() {
    EXPECT_EQ(controller->DoAddWaveforms(&set), 0);
    return set.GroupCount(0);
  }
  DataSet set;
  WaveEngine* waves = nullptr;
  int savedWave = 0;
  int savedDebugWin = 0;
};

TEST_F(ProjectWaves, BackupCountsTheMapAndRawFilesOfEachVolumeAsSectorsPlusOne) {
  Put("BACKUP", "PWAVE00.BIN", 1000);      // 2 sectors
  Put("WAVEFORM", "WAVE00.RAW", 512 * 7);  // 7 sectors
  EXPECT_EQ(AddedGroups(), 3ul + 8ul);
  EXPECT_EQ(set.BlockCount(), 11ul);
  EXPECT_EQ(waves->calls, (std::vector<std::string>{"list 00", "map 00"}));
  EXPECT_TRUE(log->Has("Waveform map file 0:\\BACKUP\\PWAVE00.BIN 00000003 blocks")) << log->Text();
  EXPECT_TRUE(log->Has("Waveform raw file 0:\\WAVEFORM\\WAVE00.RAW 00000008 blocks"));
}

TEST_F(ProjectWaves, AVolumeWithoutAMapFileCountsNothingEvenWithARawFile) {
  Put("WAVEFORM", "WAVE00.RAW", 4096);
  EXPECT_EQ(AddedGroups(), 0ul);
  EXPECT_TRUE(log->Has("No audio selected for volume 0"));
  EXPECT_FALSE(log->Has("Waveform raw file"));
}

TEST_F(ProjectWaves, AMissingRawFileIsLoggedAndTheMapStillCounts) {
  Put("BACKUP", "PWAVE00.BIN", 512);
  EXPECT_EQ(AddedGroups(), 2ul);
  EXPECT_TRUE(log->Has("No \\WAVEFORM\\WAVE00.RAW waveform file in volume 0"));
}

TEST_F(ProjectWaves, WithoutGraphicsWaveformsNothingIsAddedOrLogged) {
  Put("BACKUP", "PWAVE00.BIN", 512);
  MORVU_grafixWaveFlag = 0;
  log->Clear();
  EXPECT_EQ(AddedGroups(), 0ul);
  EXPECT_EQ(set.BlockCount(), 0ul);
  EXPECT_TRUE(waves->calls.empty());
  EXPECT_FALSE(log->Has("olume 0"));
}

TEST_F(ProjectWaves, RebuildRefusesWith77WhileTheCacheIsInactive) {
  Current("R");
  EXPECT_EQ(controller->DoRebuildWaves(nullptr), 77);
  EXPECT_TRUE(waves->calls.empty());
  EXPECT_TRUE(waves->cues.empty());
}

TEST_F(ProjectWaves, RebuildMarksTheCurrentSongThenMakesWavesAndReCues) {
  ASSERT_NE(waveFormCache.AllocateTrackBuffers(64, 2048, 1), 0);
  Current("R");
  controller->Song()->StartTime(SampleNumber(kBias + 4800));
  EXPECT_EQ(controller->DoRebuildWaves(nullptr), 0);
  ASSERT_GE(waves->calls.size(), 26u);
  EXPECT_EQ(waves->calls.front(), "clear");
  // One region on each of the 24 tracks, marked for project 7.
  EXPECT_EQ(waves->calls[1], "mark " + std::to_string(('R' << 12)) + " p7");
  EXPECT_EQ(waves->calls[25], "waves 0");
  ASSERT_FALSE(waves->cues.empty());
  EXPECT_EQ(waves->cues.back(), 4800);
}

TEST_F(ProjectWaves, RefreshSendsThePlayListsFromTheParkedPositionAndResetsTheView) {
  GrafixRecorder view;
  ASSERT_NE(waveFormCache.AllocateTrackBuffers(64, 2048, 1), 0);
  Current("F");
  controller->Song()->WaveNoiseFloor(6);
  grafix->CurTopTrack(9);
  controller->CurSample(SampleNumber(kBias + 96000));
  EXPECT_EQ(controller->DoRefreshWaves(), 0);
  ASSERT_FALSE(waves->cues.empty());
  EXPECT_EQ(waves->cues.back(), 96000);
  EXPECT_EQ(waveFormCache.NoiseFloorThreshold(), 31) << "noise floor 6 is magnitude 31";
  waveFormCache.NoiseFloorThreshold(2);
  EXPECT_EQ(grafix->CurTopTrack(), 0);
  for (int t = 0; t < 24; t++) EXPECT_EQ(waves->RegionList(t), controller->Song()->RegionList(t));
}

TEST_F(ProjectWaves, RefreshOnTheDebugWindowOnlyKeepsTheView) {
  GrafixRecorder view;
  MORVU_debugWinOnlyFlag = 1;
  Current("F");
  grafix->CurTopTrack(9);
  EXPECT_EQ(controller->DoRefreshWaves(), 0);
  EXPECT_EQ(grafix->CurTopTrack(), 9);
}

}  // namespace

}  // namespace project_waves_test
