/*
 * Checks the storage devices at two levels: the base class's cluster arithmetic, through a
 * subclass that only records sector calls, and StorageSCSI against simulated disks and a tape
 * backed by image files. The fixture registers each simulated target under the bus path of an id,
 * and a StorageSCSI made for that id looks for it in Initialize, so registration has to come
 * first. Outcomes are read from status codes, sense bytes, data read back and the shared test log,
 * which is cleared before the messages of interest appear.
 */
#include "Drivers/storage/StorageDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "tests/support/TestLog.h"
#include "platform/devfs/DeviceRegistry.h"
#include "sim/scsi/ScsiTarget.h"
#include "tests/support/GuardedBytes.h"

namespace {

// Records the sector transfers the base's cluster transfers ask for.
class SectorProbe : public StorageDevice {
 public:
  SectorProbe() : StorageDevice(2) {}
  int ReadSectors(unsigned char, unsigned long lba, unsigned short count, unsigned char*,
                  unsigned char*, unsigned short size, int) override {
    // Only the address, count and size are kept and the data pointer is never touched, which is
    // why the test can pass a one-byte buffer for a whole cluster.
    calls.push_back({lba, count, size});
    return 0;
  }
  int WriteSectors(unsigned char, unsigned long lba, unsigned short count, unsigned char const*,
                   unsigned char*, unsigned short size, int) override {
    calls.push_back({lba, count, size});
    return 0;
  }
  struct Call {
    unsigned long lba;
    unsigned short count, size;
  };
  std::vector<Call> calls;
};

TEST(StorageDeviceGeometry, SectorAndClusterSizesAndClusterTransfers) {
  SectorProbe d;
  EXPECT_EQ(d.ClusterSize(), 0x20000u);
  unsigned char buffer[1];
  // With 512-byte sectors a cluster of 0x20000 bytes is 256 sectors, so cluster 3 starts at sector
  // 3 * 256 = 768.
  d.ReadCluster(2, 3, buffer, nullptr, 5);
  ASSERT_EQ(d.calls.size(), 1u);
  EXPECT_EQ(d.calls[0].lba, 768u);
  EXPECT_EQ(d.calls[0].count, 256);
  EXPECT_EQ(d.calls[0].size, 512);

  // A new sector size keeps the cluster's size in bytes and recomputes its sector count: 0x20000 /
  // 2048 = 64, so cluster 2 then starts at sector 128.
  EXPECT_EQ(d.SetSectorSize(2, 2048, 0), 0);
  EXPECT_EQ(d.SectorsPerCluster(), 64u);
  EXPECT_EQ(d.SectorsPerUnit(), 64u);
  EXPECT_EQ(d.ClusterSize(), 0x20000u);
  EXPECT_FALSE(d.AllowTags());
  d.WriteCluster(2, 2, buffer, nullptr, 5);
  EXPECT_EQ(d.calls[1].lba, 128u);
  EXPECT_EQ(d.calls[1].count, 64);
  EXPECT_EQ(d.calls[1].size, 2048);

  // The first cluster sector is the caller's business: it is not added.
  EXPECT_EQ(d.SetClusterSize(2, 32, 100, 4), 0);
  // The cluster is now 32 sectors of 2048 bytes, and a unit is 4 clusters, 128 sectors.
  EXPECT_EQ(d.ClusterSize(), 32u * 2048);
  EXPECT_EQ(d.SectorsPerUnit(), 128u);
  EXPECT_EQ(d.BytesPerUnit(), 128u * 2048);
  d.ReadCluster(2, 1, buffer, nullptr, 5);
  EXPECT_EQ(d.calls[2].lba, 32u);

  // Sizes the arithmetic cannot use are refused and change nothing.
  EXPECT_EQ(d.SetSectorSize(2, 0, 1), 12);
  EXPECT_EQ(d.SetClusterSize(2, 0, 0, 1), 12);
  EXPECT_EQ(d.SectorSize(), 2048u);
  EXPECT_EQ(d.ClusterSize(), 32u * 2048);

  Log()->Clear();
  d.Dump(1);
  // The row shows the state left by the last accepted calls: 2048-byte sectors, clusters of 32 *
  // 2048 = 65536 bytes, and no tags.
  EXPECT_TRUE(Log()->Has("   02        2048         00065536          No      \n"));
}

TEST(StorageDeviceGeometry, BaseAnswersNoDevice) {
  StorageDevice d(4);
  unsigned char cdb[6] = {};
  EXPECT_EQ(d.DoSCSI(4, cdb, 0, nullptr, nullptr, 5, 0), 13);
  EXPECT_EQ(d.ReadSectors(4, 0, 1, nullptr, nullptr, 512, 5), 13);
  // An empty list still answers 13 here, whereas an open StorageSCSI answers kNotByItself to the
  // same request.
  EXPECT_EQ(d.ZeroClusters(nullptr, 0, nullptr, 5), 13);
  EXPECT_EQ(d.NumTracks(), 24);
  EXPECT_TRUE(d.IsTrackValid(23));
  EXPECT_FALSE(d.IsTrackValid(24));
}

// Disk images behind the bus paths of the host card, taken away again.
class StorageSCSIFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/storage-device-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The registry outlives the test, so a path left in it would still be there for the next one.
    // rmdir removes only an empty directory, so whatever a test creates in dir must be listed in
    // files.
    for (auto const& p : paths) platform::DeviceRegistry::Get().Unregister(p);
    for (auto const& f : files) ::unlink(f.c_str());
    ::rmdir(dir.c_str());
  }
  // Returns the target so that a test can add faults to it after registration. The checks are
  // EXPECT because gtest's ASSERT macros work only in functions returning void.
  std::shared_ptr<sim::DiskTarget> Disk(unsigned id, long long bytes) {
    std::string const image = dir + "/disk" + std::to_string(id) + ".img";
    files.push_back(image);
    EXPECT_TRUE(sim::DiskTarget::CreateImage(image, bytes));
    auto disk = std::make_shared<sim::DiskTarget>(sim::ScsiTarget::Identity{}, image);
    std::string const path = sim::ScsiTarget::Path(id);
    EXPECT_EQ(platform::DeviceRegistry::Get().Register(path, disk), B_OK);
    paths.push_back(path);
    return disk;
  }
  std::string dir;
  std::vector<std::string> paths, files;
};

TEST_F(StorageSCSIFixture, ClustersRoundTripThroughTheImage) {
  Disk(3, 8 * 0x20000);
  StorageSCSI d(3);
  Log()->Clear();
  ASSERT_EQ(d.Initialize(), 0);
  EXPECT_TRUE(Log()->Has("Storage: Found SCSI device 3\n"));
  std::vector<unsigned char> out(0x20000), in(0x20000);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 7 + 1);
  unsigned char sense[32];
  EXPECT_EQ(d.WriteCluster(3, 5, out.data(), sense, 5), 0);
  EXPECT_EQ(d.ReadCluster(3, 5, in.data(), sense, 5), 0);
  EXPECT_EQ(in, out);
  // Beyond the image's end: the disk's check condition, not retried.
  EXPECT_EQ(d.ReadCluster(3, 9, in.data(), sense, 5), 14);
  // The low four bits of sense byte 2 are the SCSI sense key; 5 is ILLEGAL REQUEST. The image has
  // 8 * 256 = 2048 sectors and cluster 9 would start at 2304.
  EXPECT_EQ(sense[2] & 0x0F, 5);
  // This status tells the caller to do the work through its own buffer; it comes back even for a
  // count of 0.
  EXPECT_EQ(d.CopyClusters(nullptr, nullptr, 0, sense, 5), StorageDevice::kNotByItself);
  EXPECT_EQ(d.ZeroClusters(nullptr, 0, sense, 5), StorageDevice::kNotByItself);
  d.Shutdown();
  EXPECT_TRUE(Log()->Has("Storage: Driver closed\n"));
  EXPECT_EQ(d.ReadCluster(3, 5, in.data(), sense, 5), 13);
}

TEST_F(StorageSCSIFixture, AbsentIdOpensNothingAndAnswersNoDevice) {
  StorageSCSI d(6);
  // Finding nothing is not a failure of Initialize, so only IsOpen tells the two outcomes apart.
  EXPECT_EQ(d.Initialize(), 0);
  EXPECT_FALSE(d.IsOpen());
  unsigned char sense[32], data[512];
  EXPECT_EQ(d.ReadSectors(6, 0, 1, data, sense, 512, 5), 13);
  // Starts at 7 to prove that the call writes it. It comes back as 1 although nothing was saved,
  // so after an error it is not a count of clusters moved.
  unsigned short done = 7;
  ClusterID const one(6, 0);
  EXPECT_EQ(d.BackupClusters(6, &one, 1, &done, sense, 5), 13);
  EXPECT_EQ(done, 1);
}

// A disk that keeps the command blocks it was sent.
class RecordingDisk : public sim::DiskTarget {
 public:
  using sim::DiskTarget::DiskTarget;
  std::vector<std::vector<unsigned char>> blocks;

 protected:
  int MediumCommand(Request& r, bool* handled) override {
    // Copied before the base class handles the request, with the length as it arrived, so padding
    // added on the way is visible.
    blocks.emplace_back(r.cdb, r.cdb + r.cdbLength);
    return sim::DiskTarget::MediumCommand(r, handled);
  }
};

TEST_F(StorageSCSIFixture, AtapiUnitPadsAShortBlockWithoutReadingPastIt) {
  std::string const image = dir + "/atapi.img";
  files.push_back(image);
  ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 4 * 0x20000));
  std::vector<unsigned char> block(512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 5 + 3);
  {
    std::FILE* f = std::fopen(image.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 512, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    // Closing flushes the pattern into the image before a disk is built on it.
    std::fclose(f);
  }
  auto disk = std::make_shared<RecordingDisk>(sim::ScsiTarget::Identity{}, image);
  std::string const path = sim::ScsiTarget::Path(5);
  ASSERT_EQ(platform::DeviceRegistry::Get().Register(path, disk), B_OK);
  paths.push_back(path);
  StorageSCSI d(5, true, false);
  ASSERT_EQ(d.Initialize(), 0);

  // A 6-byte READ of block 1 whose last byte is the last one that can be
  // read.
  unsigned char const read6[6] = {0x08, 0, 0, 1, 1, 0};
  testsupport::GuardedBytes cdb(
      std::string_view(reinterpret_cast<char const*>(read6), sizeof read6));
  std::vector<unsigned char> data(512), sense(32);
  EXPECT_EQ(d.DoSCSI(5, cdb.data(), data.size(), data.data(), sense.data(), 5, 0), 0);
  // One block in all: nothing that Initialize sent came through MediumCommand.
  ASSERT_EQ(disk->blocks.size(), 1u);
  std::vector<unsigned char> packet(read6, read6 + 6);
  // The disk must receive 12 bytes, the six of the command followed by six zeros, although only
  // six could be read from the source.
  packet.resize(12, 0);
  EXPECT_EQ(disk->blocks[0], packet);
  EXPECT_EQ(data, block);
}

TEST_F(StorageSCSIFixture, MediumErrorIsRetriedOnceThenReported) {
  auto disk = Disk(2, 4 * 0x20000);
  StorageSCSI d(2);
  ASSERT_EQ(d.Initialize(), 0);
  std::vector<unsigned char> data(0x20000, 0xA5);
  unsigned char sense[32];

  // A fault that clears after one command: the retry succeeds.
  disk->AddFault({sim::ScsiFault::kMediumError, 300, 300, 1});
  Log()->Clear();
  // Cluster 1 covers sectors 256 to 511, so the fault at 300 lies inside it. The first command
  // uses up the fault's count of 1 and the second passes, so the caller sees plain success.
  EXPECT_EQ(d.WriteCluster(2, 1, data.data(), sense, 5), 0);
  EXPECT_TRUE(Log()->Has("--retrying command\n"));
  EXPECT_TRUE(Log()->Has("SCSI: That time it worked!\n"));

  // A lasting one: reported with the last command's sense, and the write is
  // not taken for done.
  disk->AddFault({sim::ScsiFault::kMediumError, 300, 300, -1});
  Log()->Clear();
  EXPECT_EQ(d.ReadCluster(2, 1, data.data(), sense, 5), 14);
  // Sense key 3 is MEDIUM ERROR; the count of -1 keeps the fault in place for the retry too.
  EXPECT_EQ(sense[2] & 0x0F, 3);
  EXPECT_TRUE(Log()->Has("SCSI: Check Condition (K03"));
  // The command is logged in hex: 28 is READ(10).
  EXPECT_TRUE(Log()->Has("from ID=2 (command 28)\n"));
}

TEST_F(StorageSCSIFixture, BackupAndRestoreMoveClustersBetweenTheirDisksAndTheTape) {
  Disk(1, 8 * 0x20000);
  std::string const tapeImage = dir + "/tape.tap";
  files.push_back(tapeImage);
  // Opening for writing creates an empty file, which serves as the blank tape.
  std::FILE* blank = std::fopen(tapeImage.c_str(), "w");
  ASSERT_NE(blank, nullptr);
  std::fclose(blank);
  auto tape = std::make_shared<sim::TapeTarget>(
      sim::ScsiTarget::Identity{1, true, "MORVU", "IMAGE TAPE", "1.0", ""}, tapeImage);
  std::string const tapePath = sim::ScsiTarget::Path(4);
  ASSERT_EQ(platform::DeviceRegistry::Get().Register(tapePath, tape), B_OK);
  paths.push_back(tapePath);

  StorageSCSI disk(1), streamer(4);
  ASSERT_EQ(disk.Initialize(), 0);
  ASSERT_EQ(streamer.Initialize(), 0);
  std::vector<unsigned char> a(0x20000), b(0x20000), in(0x20000);
  // The patterns differ at every position (byte 0 is 0x00 in a and 0xFD in b), so swapped or
  // repeated clusters would show.
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<unsigned char>(i);
    b[i] = static_cast<unsigned char>(~i * 3);
  }
  unsigned char sense[32];
  ASSERT_EQ(disk.WriteCluster(1, 2, a.data(), sense, 5), 0);
  ASSERT_EQ(disk.WriteCluster(1, 3, b.data(), sense, 5), 0);

  ClusterID const saved[] = {ClusterID(1, 2), ClusterID(1, 3)};
  unsigned short done = 0;
  // The streamer is given no reference to the disk object; the disk id inside each ClusterID names
  // where the data comes from.
  ASSERT_EQ(streamer.BackupClusters(4, saved, 2, &done, sense, 5), 0);
  EXPECT_EQ(done, 2);
  // REWIND: the backup leaves the tape behind the second cluster, and a restore reads from where
  // the tape stands.
  unsigned char const rewind[6] = {0x01, 0, 0, 0, 0, 0};
  ASSERT_EQ(streamer.DoSCSI(4, rewind, 0, nullptr, sense, 5, 0), 0);
  // Restored to other clusters than the saved ones, so that the originals still on the disk cannot
  // pass for restored data.
  ClusterID const restored[] = {ClusterID(1, 6), ClusterID(1, 7)};
  ASSERT_EQ(streamer.RestoreClusters(4, restored, 2, &done, sense, 5), 0);
  EXPECT_EQ(done, 2);
  ASSERT_EQ(disk.ReadCluster(1, 6, in.data(), sense, 5), 0);
  EXPECT_EQ(in, a);
  ASSERT_EQ(disk.ReadCluster(1, 7, in.data(), sense, 5), 0);
  EXPECT_EQ(in, b);

  // Past the tape's end the restore stops at the failing cluster.
  ClusterID const more[] = {ClusterID(1, 0), ClusterID(1, 1)};
  EXPECT_NE(streamer.RestoreClusters(4, more, 2, &done, sense, 5), 0);
  // Both saved clusters have been read already, so the first one asked for here fails, and the
  // count includes it.
  EXPECT_EQ(done, 1);
  streamer.Shutdown();
}

}  // namespace
