/*
 * Checks the volume classes from the geometry at the top down to sector transfers at the bottom.
 * Volumes are built directly for the first two tests; the later ones go through a system volume
 * slot or the SCSI layer to disks held in memory, whose blocks and write counts show what arrived.
 * The error code depends on how far a transfer gets: a read error without a drive, "no volume"
 * once the SCSI layer has quit. That shutdown therefore comes last in its test.
 */
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "tests/support/VolumeFixture.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/SystemVolume.h"

namespace system_volume_test {
using voltest::MemoryDisk;
using voltest::VolumeTest;

namespace {

// Geometry of a volume with mega clusters, to check the base's product.
class MegaVolume : public Fat32Volume {
 public:
  explicit MegaVolume(int id) : Fat32Volume(id, 0) {}
  unsigned long BytesPerCluster() const override { return 32768; }
  int AudioMegaCount() const override { return 3; }
};

}  // namespace

TEST_F(VolumeTest, VolumesOfHostIdsAreReadOnlyAndScsiIdsAreNot) {
  // Ids 0 to 9 are SCSI drives and start writable; ids from 10 up belong to the host and start
  // read-only.
  for (int id = 0; id < FileSystem::kNumVolumes; ++id) {
    Fat32Volume volume(id, 0);
    EXPECT_EQ(volume.ReadOnlyFlag(), id >= 10 ? 1 : 0) << id;
    EXPECT_EQ(volume.VolumeID(), id);
    EXPECT_EQ(volume.DriveLetter(), FileSystem::VolumeToLetter(id));
    EXPECT_EQ(volume.MaxFileSize(), 0x7FF80000UL);
  }
  MegaVolume mega(3);
  // 32768 bytes per cluster times 3 clusters gives 98304.
  EXPECT_EQ(mega.BytesPerAudioCluster(), 98304u);
}

TEST_F(VolumeTest, TheBaseAnswersOfAVolumeThatSupportsNothing) {
  Fat32Volume volume(3, 0);
  FileVolume& base = volume;
  // The qualified calls bypass the overrides of Fat32Volume, so these are the answers a subclass
  // gets when it overrides nothing.
  EXPECT_EQ(base.FileVolume::Mount(0), ERR_NO_VOLUME);
  EXPECT_EQ(base.FileVolume::Initialize("X", 512), ERR_NO_VOLUME);
  EXPECT_EQ(base.FileVolume::Unmount(1), ERR_NO_VOLUME);
  EXPECT_EQ(base.FileVolume::Update(0), ERR_NO_VOLUME);
  EXPECT_EQ(base.FileVolume::CheckIntegrity(nullptr), ERR_NO_VOLUME);
  EXPECT_FALSE(base.FileVolume::IsMounted());
  EXPECT_FALSE(base.FileVolume::IsDirty());
  EXPECT_EQ(base.FileVolume::Capacity(), 0);
  EXPECT_EQ(base.FileVolume::FreeBytes(), 0);
  EXPECT_EQ(base.FileVolume::BytesPerCluster(), 0x20000u);
  EXPECT_EQ(base.FileVolume::SamplesPerCluster(), 0x10000u);
  EXPECT_EQ(base.FileVolume::AudioMegaCount(), 1);
  char name[16];
  EXPECT_EQ(base.FileVolume::RawWaveDataFileName(name), -1);
  char mark[8] = "Qe1234";
  EXPECT_TRUE(base.FileVolume::ClosedForCFT(mark));
  // The base agrees without touching the caller's buffer.
  EXPECT_STREQ(mark, "Qe1234");
  // Without a drive the device questions say so.
  EXPECT_EQ(volume.DeviceType(), -1);
  EXPECT_EQ(volume.SectorSize(), 512);
}

TEST_F(VolumeTest, SlotsTransferThroughTheScsiLayerAndDumpOnRequest) {
  SystemVolume* slot = fs->SysVolume(4);
  EXPECT_EQ(slot->SectorSize(), 512);
  EXPECT_EQ(slot->DriveLetter(), '4');
  EXPECT_EQ(slot->GetFileVolume(), nullptr);
  unsigned char data[1024];
  EXPECT_EQ(slot->ReadSectors(data, 0, 2), ERR_FILE_READ);  // no drive on id 4
  EXPECT_EQ(slot->DeviceType(), -1);

  MemoryDisk* disk = Disk(4);
  std::memset(data, 0xC3, sizeof data);
  // With this value both transfers below write a hex dump to the log.
  FILESYS_DebugFlag = 2;
  ASSERT_EQ(slot->WriteSectors(data, 5, 2), 0);
  // Two sectors from 5 on cover 5 and 6, so this is the last byte written.
  EXPECT_EQ(disk->Block(6)[511], 0xC3);
  unsigned char back[1024] = {};
  ASSERT_EQ(slot->ReadSectors(back, 5, 2), 0);
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
  // Lines of 8 bytes with their characters, under the transfer's name.
  EXPECT_TRUE(log->Has("Write: 0000: c3 c3 c3 c3 - c3 c3 c3 c3  ........"));
  // 0x3f8 is 1016, the last line of 8 in 1024 bytes.
  EXPECT_TRUE(log->Has("Read: 03f8: c3 c3"));
  EXPECT_EQ(slot->DeviceType(), SCSIDevice::kDirectAccess);

  // The slot does not own its volume.
  Fat32Volume* volume = new Fat32Volume(4, 0);
  {
    // Goes out of scope at the brace; the volume must still be usable afterwards and is deleted by
    // the test.
    SystemVolume other(4);
    other.SetFileVolume(volume);
  }
  EXPECT_EQ(volume->VolumeID(), 4);
  delete volume;

  // Before the SCSI layer starts every transfer answers "no volume".
  SCSI::Quit();
  EXPECT_EQ(slot->ReadSectors(back, 0, 1), ERR_NO_VOLUME);
}

TEST_F(VolumeTest, LargeTransfersGoOutInChunksOfTheLargestCommand) {
  MemoryDisk* disk = Disk(2, 2048);
  std::vector<unsigned char> data(600 * 512, 0x11);
  ASSERT_EQ(SCSI::WriteSectors(2, data.data(), 10, 512, 600), 0);
  EXPECT_EQ(disk->writeCount, 3);  // 256 + 256 + 88 sectors
  // The last sector written: 10 + 600 - 1.
  EXPECT_EQ(disk->Block(609)[0], 0x11);
  // The disk has 2048 blocks and this read would run to 2100.
  EXPECT_EQ(SCSI::ReadSectors(2, data.data(), 2000, 512, 100), ERR_FILE_READ);  // past the end
}

}  // namespace system_volume_test
