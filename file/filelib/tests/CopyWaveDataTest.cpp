// The waveform-overview bytes of the clusters a disk copy moved: read from
// the source's overview file at the source clusters, written into the
// destination's at the destination clusters.
#include <filesystem>
#include <memory>

#include "ErrorCodes.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/audio/VolumeWaveClusterData.h"
#include "tests/support/VolumeFixture.h"

namespace {

namespace fs = std::filesystem;

// A host drive that answers directory matches from its host folder the way
// an audio volume does (8.3 entries of one folder), with an audio boot
// sector of 64 KB clusters.
class MatchingVolume : public Fat32Volume {
 public:
  MatchingVolume(int id, unsigned long totalSectors) : Fat32Volume(id, 0) {
    bootSector = BootSector::Create(id, 3, 512);
    bootSector->SectorsPerCluster(128);
    bootSector->ReservedSectors(32);
    bootSector->FATCount(2);
    bootSector->SectorsPerFAT(64);
    bootSector->TotalSectors(totalSectors);
  }

  int InitFindFirst(DirMatch* match, char const* pattern, unsigned char attributes) override {
    std::string const text = pattern;
    size_t const cut = text.find_last_of('\\');
    std::string const folder = text.substr(0, cut);
    std::string systemPath;
    if (HostPath(folder.c_str(), &systemPath) != 0) return ERR_DIR_NOT_FOUND;
    std::string const host = platform::HostPaths::Map(systemPath);
    if (!fs::is_directory(host)) return ERR_DIR_NOT_FOUND;
    listing = std::make_unique<Directory>(this, std::string("X:") + folder);
    for (auto const& e : fs::directory_iterator(host))
      if (e.is_regular_file()) listing->AddEntry()->SetFilename(e.path().filename().c_str());
    *match = DirMatch(listing.get(), text.substr(cut + 1).c_str(), attributes, false);
    return 0;
  }

  std::unique_ptr<Directory> listing;
};

class CopyWaveDataTest : public voltest::VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    source = Install(13);
    dest = Install(14);
    fs::create_directories(Drive('D', ""));
    fs::create_directories(Drive('E', ""));
  }
  MatchingVolume* Install(int id) {
    auto* volume = new MatchingVolume(id, 0x20000);
    delete fs->SysVolume(id)->GetFileVolume();
    fs->SysVolume(id)->SetFileVolume(volume);
    return volume;
  }
  std::string Drive(char letter, std::string const& rel) {
    return platform::HostPaths::VolumesDir() + "/" + letter + "/" + rel;
  }
  void Pair(uint32_t from, uint32_t to) {
    fs->AddToVolumeWaveData(new VolumeWaveClusterData(from, to));
  }

  MatchingVolume* source = nullptr;
  MatchingVolume* dest = nullptr;
};

TEST_F(CopyWaveDataTest, OverviewBytesFollowTheirClusters) {
  // One byte per kilobyte: 64 bytes per cluster; cluster n's bytes are n.
  std::string overview;
  for (int cluster = 0; cluster < 8; ++cluster)
    overview += std::string(64, static_cast<char>(cluster + 1));
  MakeHostFile(Drive('D', "WAVEFORM/WAVE0001.RAW"), overview);
  MakeHostFile(Drive('E', "WAVEFORM/WAVEOLD.RAW"), "stale overview");
  Pair(5, 2);
  Pair(1, 7);
  Pair(3, 3);

  ASSERT_EQ(fs->CopyVolumeWaveData(13, 14, 1), 0);
  EXPECT_TRUE(fs->VolumeWaveData()->isEmpty());
  EXPECT_FALSE(fs::exists(Drive('E', "WAVEFORM/WAVEOLD.RAW")));
  std::string const written = ReadHostFile(Drive('E', "WAVEFORM/WAVE0001.RAW"));
  ASSERT_GE(written.size(), 8u * 64);
  EXPECT_EQ(written.substr(2 * 64, 64), std::string(64, 6));
  EXPECT_EQ(written.substr(3 * 64, 64), std::string(64, 4));
  EXPECT_EQ(written.substr(7 * 64, 64), std::string(64, 2));
  EXPECT_EQ(ReadHostFile(Drive('D', "WAVEFORM/WAVE0001.RAW")), overview);
  unsigned long const kilobytes = dest->BootSector()->TotalDataSectors() / 2;
  EXPECT_TRUE(log->Has("Create \\WAVEFORM\\WAVE0001.RAW [" + std::to_string(kilobytes) + "] rc 0"));
  EXPECT_TRUE(log->Has("Read 13:\\WAVEFORM\\WAVE0001.RAW"));
  EXPECT_TRUE(log->Has("Write 14:\\WAVEFORM\\WAVE0001.RAW"));
}

TEST_F(CopyWaveDataTest, AnUnreadableClusterIsReportedAndTheRestGoesOn) {
  MakeHostFile(Drive('D', "WAVEFORM/WAVE0001.RAW"), std::string(2 * 64, 9));
  Pair(1, 0);
  Pair(40, 1);  // past the end of the source's overview
  EXPECT_EQ(fs->CopyVolumeWaveData(13, 14, 0), ERR_FILE_READ);
  EXPECT_TRUE(log->Has("CopyVolumeWaveData read \\WAVEFORM\\WAVE0001.RAW failed"));
  std::string const written = ReadHostFile(Drive('E', "WAVEFORM/WAVE0001.RAW"));
  ASSERT_GE(written.size(), 64u);
  EXPECT_EQ(written.substr(0, 64), std::string(64, 9));
  EXPECT_TRUE(fs->VolumeWaveData()->isEmpty());
}

TEST_F(CopyWaveDataTest, NoSourceOverviewFileWritesNothing) {
  fs::create_directories(Drive('D', "WAVEFORM"));
  Pair(1, 1);
  EXPECT_EQ(fs->CopyVolumeWaveData(13, 14, 0), ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(Drive('E', "WAVEFORM")));
  EXPECT_TRUE(fs->VolumeWaveData()->isEmpty());
}

TEST(VolumeWaveClusterOrder, SortsBySourceOrByDestination) {
  CDList<VolumeWaveClusterData> list;
  uint32_t const pairs[][2] = {{9, 1}, {2, 8}, {0x0FFFFFFF, 0}, {0, 5}};
  for (auto const& p : pairs) list.addToTail(new VolumeWaveClusterData(p[0], p[1]));
  list.sort(srcCmpClusterID);
  std::vector<uint32_t> order;
  for (auto* r = list.peekHead(); r != nullptr; r = list.next(r))
    order.push_back(r->srcClusterID());
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 2, 9, 0x0FFFFFFF}));
  list.sort(destCmpClusterID);
  order.clear();
  for (auto* r = list.peekHead(); r != nullptr; r = list.next(r))
    order.push_back(r->destClusterID());
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 5, 8}));
  list.empty();
}

}  // namespace
