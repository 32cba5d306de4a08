// HFS volumes made by hfsutils' hformat, on a whole disk and in an Apple
// partition map, found and mounted through the volume manager's sector
// routing; media that hold no HFS volume are told apart by their status.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/tests/VolumeFixture.h"
#include "file/hfs/HFSVolume.h"
#include "file/hfs/hfs.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/scsi/ImageTarget.h"

namespace {

constexpr unsigned long kBlocks = 8192;  // 4 MB of 512-byte blocks
constexpr unsigned long kPartitionStart = 64;

class HFSImageTest : public voltest::VolumeTest {
 protected:
  void TearDown() override {
    FileSystem::RegisterHFS(nullptr);
    voltest::VolumeTest::TearDown();
  }

  void Hformat(std::vector<std::string> const& args) {
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Capture;
    options.errors = platform::RunOptions::Output::Capture;
    options.environment = {{"LC_ALL", "C.UTF-8"}, {"HOME", temp}};
    options.timeoutMicros = 60'000'000;
    platform::RunResult const r =
        platform::CommandRunner::Run(platform::Command("/usr/bin/hformat").Args(args), options);
    ASSERT_TRUE(r.Succeeded()) << r.errors << r.output;
  }

  std::string Blank(char const* name) {
    std::string const path = temp + "/" + name;
    EXPECT_TRUE(sim::ImageTarget::CreateImage(path, kBlocks * 512));
    return path;
  }

  // A disk with an Apple partition map: the map itself, then one HFS
  // partition from block 64 that hformat fills.
  std::string Partitioned() {
    std::string const path = Blank("mapped.img");
    std::vector<unsigned char> head(3 * 512, 0);
    auto be = [](unsigned char* p, unsigned long v, int bytes) {
      for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
    };
    head[0] = 'E', head[1] = 'R';
    be(&head[2], 512, 2);
    be(&head[4], kBlocks, 4);
    struct {
      unsigned long start, count;
      char const* name;
      char const* type;
    } const entries[] = {{1, 63, "Apple", "Apple_partition_map"},
                         {kPartitionStart, kBlocks - kPartitionStart, "MacOS", "Apple_HFS"}};
    for (int i = 0; i < 2; ++i) {
      unsigned char* e = &head[(i + 1) * 512];
      e[0] = 'P', e[1] = 'M';
      be(e + 4, 2, 4);
      be(e + 8, entries[i].start, 4);
      be(e + 12, entries[i].count, 4);
      std::memcpy(e + 16, entries[i].name, std::strlen(entries[i].name));
      std::memcpy(e + 48, entries[i].type, std::strlen(entries[i].type));
    }
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .write(reinterpret_cast<char const*>(head.data()), static_cast<long>(head.size()));
    Hformat({"-l", "MAPPED", path, "1"});
    return path;
  }

  void Attach(unsigned id, std::string const& image) {
    SCSI::InstallDevice(id, new sim::ImageTarget(id, image));
  }
};

TEST_F(HFSImageTest, TheEngineFindsTheVolumeHeaderWhereHformatPutIt) {
  std::string const whole = Blank("whole.img");
  Hformat({"-l", "WHOLE", whole});
  Attach(3, whole);
  Attach(4, Partitioned());
  Attach(5, Blank("blank.img"));
  struct Case {
    unsigned id;
    int partition;
    int error;  // 0: mounts
  } const cases[] = {
      {3, 0, 0},
      {3, 1, ERR_DATA_CORRUPTED},  // no partition map
      {4, 1, 0},
      {4, 0, ERR_DATA_CORRUPTED},  // block 2 is a map entry, not a header
      {4, 2, ERR_DATA_CORRUPTED},  // only one HFS partition
      {5, 0, ERR_DATA_CORRUPTED},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " partition " + std::to_string(c.partition));
    hfsvol* volume = hfs_mount("", c.partition, HFS_MODE_READ_ONLY, static_cast<int>(c.id));
    EXPECT_EQ(volume != nullptr, c.error == 0);
    EXPECT_EQ(hfs_error(), c.error);
    if (volume != nullptr) hfs_umount(volume);
  }
  // A drive without a medium: the routing's own failure, not a damaged volume.
  Attach(6, temp + "/absent.img");
  EXPECT_EQ(hfs_mount("", 0, HFS_MODE_READ_ONLY, 6), nullptr);
  EXPECT_NE(hfs_error(), 0);
  EXPECT_NE(hfs_error(), ERR_DATA_CORRUPTED);
}

TEST_F(HFSImageTest, TheVolumeManagerMountsBothLayoutsAsHFSAndLeavesOtherDisksAlone) {
  std::string const whole = Blank("whole.img");
  Hformat({"-l", "WHOLE", whole});
  Attach(3, whole);
  Attach(4, Partitioned());
  Attach(5, Blank("blank.img"));
  HFSVolume::Register();
  for (unsigned id : {3u, 4u}) {
    SCOPED_TRACE(id);
    fs->ResetVolume(static_cast<int>(id));
    EXPECT_EQ(FileSystem::VolFileSysType(static_cast<int>(id)), FileSystem::kHFS);
    auto* volume = dynamic_cast<HFSVolume*>(fs->Volume(static_cast<int>(id)));
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->Mount(1), 0);
    EXPECT_TRUE(volume->IsMounted());
    EXPECT_EQ(volume->Capacity(), static_cast<long long>(kBlocks) * 512);
    EXPECT_EQ(volume->Unmount(1), 0);
    EXPECT_FALSE(volume->IsMounted());
  }
  fs->ResetVolume(5);
  EXPECT_NE(FileSystem::VolFileSysType(5), FileSystem::kHFS);
  EXPECT_EQ(dynamic_cast<HFSVolume*>(fs->Volume(5)), nullptr);
  HFSVolume blank(5);
  EXPECT_EQ(blank.Mount(1), ERR_DATA_CORRUPTED);
  EXPECT_FALSE(blank.IsMounted());
}

TEST_F(HFSImageTest, SectorsOfTheVolumeGoToTheirPlaceOnTheDisk) {
  std::string const whole = Blank("whole.img");
  Hformat({"-l", "WHOLE", whole});
  Attach(3, whole);
  HFSVolume::Register();
  fs->ResetVolume(3);
  auto* mounted = dynamic_cast<HFSVolume*>(fs->Volume(3));
  ASSERT_NE(mounted, nullptr);
  HFSVolume& volume = *mounted;
  ASSERT_EQ(volume.Mount(1), 0);
  std::vector<char> out(2 * 512), in(2 * 512);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 3 + 1);
  ASSERT_EQ(volume.WriteSectors(out.data(), 8000, 2), 0);
  std::ifstream image(whole, std::ios::binary);
  image.seekg(8000 * 512);
  std::vector<char> onDisk(out.size());
  image.read(onDisk.data(), static_cast<long>(onDisk.size()));
  EXPECT_EQ(onDisk, out);
  ASSERT_EQ(volume.ReadSectors(in.data(), 8000, 2), 0);
  EXPECT_EQ(in, out);
  // The header hformat wrote reads back through the same routing.
  ASSERT_EQ(volume.ReadSectors(in.data(), 2, 1), 0);
  EXPECT_TRUE(hfs_is_volume_header(reinterpret_cast<unsigned char const*>(in.data())));
  // Past the end of the disk: the routing's failure, nothing written.
  EXPECT_NE(volume.WriteSectors(out.data(), kBlocks - 1, 2), 0);
  EXPECT_NE(volume.ReadSectors(in.data(), kBlocks, 1), 0);
  EXPECT_EQ(std::filesystem::file_size(whole), kBlocks * 512);
}

}  // namespace
