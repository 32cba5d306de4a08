// The partial regions of a crashed take on a native Broadcast-WAV volume
// (a FAT32 image initialised by the recorder in units of three clusters):
// the take's clusters are whole, its header says where it ended, and it
// goes back on its track only that far, over the start of what the track
// held there.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/AudioFileEngine.h"
#include "control/project/tests/RegionsText.h"
#include "file/filelib/audio/FAT.h"
#include "model/Prefs.h"
#include "platform/storage/HostPaths.h"

namespace project_recover_wave_test {
namespace {

using projecttest::kBias;

class ProjectRecoverWave : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(MountRecorderVolume({"\\AUDIO"}));
    controller->Prefs()->CurProject(7);
    ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 0, 0), 0) << log->Text();
    controller->Song()->Reset(1);
  }
  // A take of whole clusters whose header gives `samples`; the last
  // `silent` samples of its last cluster are silence, as the board leaves
  // them after a take's end.
  void Recorded(unsigned long id, int clusters, long long samples, long long silent = 0) {
    std::unique_ptr<AudioFile> f;
    ASSERT_NO_FATAL_FAILURE(CreateAudioFile(id, &f));
    char description[] = "recorded";
    f->CreateBWAVHeader(static_cast<unsigned long>(f->Dir()->EntryIndex(f->Entry())), 48000, 3, 0,
                        0, 0, 1, 0, description);
    std::string const data(bytes, '\x11');
    for (int c = 0; c < clusters; c++) {
      std::string cluster = data;
      if (c + 1 == clusters)
        std::fill(
            cluster.end() - static_cast<long>(FileSystem::Samples2Bytes(SampleNumber(silent))),
            cluster.end(), '\0');
      ASSERT_NO_FATAL_FAILURE(AppendCluster(f.get(), cluster));
    }
    unsigned long const size = FileSystem::Samples2Bytes(SampleNumber(samples));
    f->UpdateBWAVHeader(0, 0, size, 1, 0, description, 0);
    ASSERT_EQ(Volume()->Update(1), 0);
    ASSERT_NE(f->BWAVHeaderCluster(), 0u) << log->Text();
    ASSERT_EQ(f->Dir()->GetBWAVHeaderDataBytes(f->BWAVHeaderCluster()), size);
  }
  std::string Regions(int track) {
    return projecttest::RegionsText(controller->Song()->RegionList(track), kBias, 1, true);
  }
};

TEST_F(ProjectRecoverWave, ATakeGoesBackAsFarAsItsHeaderSaysOverTheTracksEarlierTake) {
  std::filesystem::create_directories(platform::HostPaths::Map("/boot/home/!MORVU!"));
  std::string const disk = FAT::RecoveryDiskFolder(Volume()->VolumeID());
  ASSERT_FALSE(disk.empty());
  // The track plays an earlier take of seven clusters from zero; the
  // crashed take over it has four. Stopped halfway into its fourth, its
  // header says so; a header still as recording wrote it two clusters in
  // says nothing of the end, and the take goes back whole, but for the
  // silence the board left after its end.
  struct Case {
    long long header, silent, back;
  } const cases[] = {{3 * spc + spc / 2, spc / 2, 3 * spc + spc / 2},
                     {2 * spc, 0, 4 * spc},
                     {2 * spc, spc / 4, 3 * spc + 3 * spc / 4}};
  unsigned long id = 0x20;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.header);
    unsigned long const earlier = id++, take = id++;
    Recorded(earlier, 7, 7 * spc);
    Recorded(take, 4, c.header, c.silent);
    if (HasFatalFailure()) return;
    Song* s = controller->Song();
    if (s->RegionList(0) == nullptr) s->RegionList(0, new RegionList(10));
    s->RegionList(0)->DestroyAll();
    s->RegionList(0)->AddTail(
        new Region(SampleNumber(kBias), FileID(earlier), SampleNumber(0), SampleNumber(7 * spc)),
        1);
    std::string record(48, '\0');
    for (int i = 0; i < 8; ++i)
      record[i] = static_cast<char>(static_cast<unsigned long long>(kBias) >> (8 * i));
    record[24] = static_cast<char>(take);
    record[44] = 0;  // track 1
    std::ofstream(platform::HostPaths::Map(disk + "/projects/PartialRecoveryRegionList01.REG"),
                  std::ios::binary)
        << record;

    EXPECT_EQ(controller->RecoverPartialRegions(Volume()->VolumeID()), 1) << log->Text();
    EXPECT_EQ(Regions(0), "0:" + std::to_string(take) + ":0:" + std::to_string(c.back) + " " +
                              std::to_string(c.back) + ":" + std::to_string(earlier) + ":" +
                              std::to_string(c.back) + ":" + std::to_string(7 * spc - c.back) +
                              " ");
  }
}

}  // namespace

}  // namespace project_recover_wave_test
