/*
 * Checks ImageTarget over a 64-block image file, both through the SCSI table's sector calls and
 * directly on the device object. Each test gets a new image in a folder named after the process,
 * so test programs running side by side do not share one.
 */
#include "tests/support/scsi/ImageTarget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "ErrorCodes.h"

namespace {

class ImageTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("morvu-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    image = (dir / "disk.img").string();
    ASSERT_TRUE(sim::ImageTarget::CreateImage(image, 64 * 512));
    SCSI::Init();
  }
  void TearDown() override {
    // The table is shut down before the folder holding its devices' images is removed.
    SCSI::Quit();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::string image;
};

TEST_F(ImageTargetTest, SectorsRoundTripThroughTheBusAndStayInTheImage) {
  SCSI::InstallDevice(2, new sim::ImageTarget(2, image));
  unsigned long capacity = 0;
  unsigned short sectorSize = 0;
  ASSERT_EQ(SCSI::CheckDrive(2, &capacity, &sectorSize), 0);
  EXPECT_EQ(capacity, 64u);
  EXPECT_EQ(sectorSize, 512);

  std::vector<unsigned char> out(3 * 512), in(3 * 512);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 7);
  // Blocks 61 to 63 are the last three of the 64, so this transfer just fits; the same three from
  // 62 would need block 64.
  ASSERT_EQ(SCSI::WriteSectors(2, out.data(), 61, 512, 3), 0);
  ASSERT_EQ(SCSI::ReadSectors(2, in.data(), 61, 512, 3), 0);
  EXPECT_EQ(in, out);
  // Past the end of the medium: an error, nothing written.
  EXPECT_EQ(SCSI::WriteSectors(2, out.data(), 62, 512, 3), ERR_FILE_WRITE);
  EXPECT_EQ(std::filesystem::file_size(image), 64u * 512);
  EXPECT_EQ(SCSI::ReadSectors(2, in.data(), 64, 512, 1), ERR_FILE_READ);
}

TEST_F(ImageTargetTest, WriteProtectedAndMissingMedia) {
  sim::ImageTarget::Options ro;
  ro.writeProtected = true;
  auto* target = new sim::ImageTarget(3, image, ro);
  SCSI::InstallDevice(3, target);
  EXPECT_TRUE(target->IsWriteProtected());
  unsigned char sector[512] = {1};
  EXPECT_EQ(target->WriteBlocks(0, 512, 1, sector), 17);
  // The device itself answers 17, but the sector call reports the general write error; the absent
  // image below likewise gives 65 directly and the read error through the table.
  EXPECT_EQ(SCSI::WriteSectors(3, sector, 0, 512, 1), ERR_FILE_WRITE);

  SCSI::InstallDevice(4, new sim::ImageTarget(4, (dir / "absent.img").string()));
  EXPECT_EQ(SCSI::Device(4)->TestUnitReady(), 65);
  EXPECT_EQ(SCSI::ReadSectors(4, sector, 0, 512, 1), ERR_FILE_READ);
}

}  // namespace
