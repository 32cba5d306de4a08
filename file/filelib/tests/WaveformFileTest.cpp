// The waveform overview file of a volume, found by its pattern, and single
// files copied off the volume onto the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/tests/FatFixture.h"

namespace {

class WaveformFileTest : public fattest::FatTest {
 protected:
  std::string Image() {
    std::string const image = temp + "/wave.img";
    ::unlink(image.c_str());
    EXPECT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat",
                               {"--mbr=y", "-F", "16", "-s", "2", "-S", "512", "-C", image, "8192"})
                    .Succeeded());
    path = image;
    return image;
  }
};

TEST_F(WaveformFileTest, OverviewFileIsFoundByItsPattern) {
  std::string const image = Image();
  char name[64] = "unchanged";
  Fat32Volume* v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->RawWaveDataFileName(name), ERR_DIR_NOT_FOUND);
  EXPECT_STREQ(name, "unchanged");
  ASSERT_EQ(v->Unmount(1), 0);

  ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::WAVEFORM"}).Succeeded());
  Copy("WAVEFORM/OTHER.RAW", 10, 'o');
  v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->RawWaveDataFileName(name), 0);
  EXPECT_STREQ(name, "unchanged");
  ASSERT_EQ(v->Unmount(1), 0);

  Copy("WAVEFORM/WAVE31.RAW", 2000, 'w');
  v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->RawWaveDataFileName(name), 0);
  EXPECT_STREQ(name, "\\WAVEFORM\\WAVE31.RAW");
}

}  // namespace
