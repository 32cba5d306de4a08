// Whole-disk copies between simulated SCSI disks over image files: the
// sector-exact copy (first units by sectors, the rest in engine batches) with
// its progress on the hand-driven clock, and the refusals of both copies.
#include <fstream>
#include <iterator>
#include <random>

#include "ClusterID.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/ProgressReporter.h"
#include "tests/support/VolumeFixture.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/Bytes.h"

namespace copy_volume_test {

namespace {

using testsupport::ReadAll;

constexpr bigtime_t kMicrosPerBlock = 100;

// A disk whose reads take kMicrosPerBlock per 512 bytes of the clock.
class TimedImage : public sim::ImageTarget {
 public:
  TimedImage(unsigned id, std::string path, Options const& options)
      : ImageTarget(id, std::move(path), options) {}
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    int const status = ImageTarget::ReadBlocks(first, length, count, buffer);
    platform::Clock::Get().Step(kMicrosPerBlock * count * (length / 512));
    ++reads;
    return status;
  }
  int reads = 0;
};

// Keeps every step; can stop the copy at its n-th step.
class Steps : public ProgressReporter {
 public:
  int Report(unsigned long blocks, long long microseconds) override {
    ProgressReporter::Report(blocks, microseconds);
    blockSteps.push_back(blocks);
    times.push_back(microseconds);
    return static_cast<int>(blockSteps.size()) == stopAt ? ERR_USER_CANCELLED : 0;
  }
  using ProgressReporter::Report;
  long long TimeSoFar() const { return timeSoFar; }
  std::vector<unsigned long> blockSteps;
  std::vector<long long> times;
  int stopAt = 0;
};

class CopyVolumeTest : public voltest::VolumeTest {
 protected:
  // A FAT12 disk made by mkfs.vfat, its OEM name set to the recorder's
  // (metacluster count from it), and every sector after the boot area
  // filled with a pattern.
  std::string MakeAudioDisk(char const* name, long long bytes, char const* oem, unsigned seed) {
    std::string const path = temp + "/" + name;
    if (!sim::ImageTarget::CreateImage(path, bytes)) return "";
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Capture;
    options.errors = platform::RunOptions::Output::Capture;
    options.timeoutMicros = 30'000'000;
    auto const made = platform::CommandRunner::Run(
        platform::Command("/usr/sbin/mkfs.vfat")
            .Args({"-F", "12", "--mbr=y", "-s", "8", "-n", "TAKES", path}),
        options);
    if (made.outcome != platform::RunResult::Outcome::Exited || made.exitCode != 0) {
      ADD_FAILURE() << "mkfs.vfat: " << made.errors;
      return "";
    }
    std::string data = ReadAll(path);
    std::memcpy(data.data() + 3, oem, 8);
    std::mt19937 gen(seed);
    for (size_t i = 64 * 1024; i < data.size(); ++i) data[i] = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path;
  }

  TimedImage* Attach(unsigned id, std::string const& path, bool writeProtected = false) {
    sim::ImageTarget::Options options;
    options.writeProtected = writeProtected;
    auto* target = new TimedImage(id, path, options);
    SCSI::InstallDevice(id, target);
    return target;
  }
};

TEST_F(CopyVolumeTest, ExactCopyIsSectorForSectorWithTimedProgress) {
  // 6 MB of 4 KB clusters in metaclusters of 2: units of 8 KB, 768 of them.
  std::string const source = MakeAudioDisk("src.img", 6 << 20, "ZOVIDO02", 1);
  std::string const dest = temp + "/dest.img";
  ASSERT_FALSE(source.empty());
  ASSERT_TRUE(sim::ImageTarget::CreateImage(dest, 6 << 20));
  Attach(2, source);
  Attach(3, dest);
  std::string const original = ReadAll(source);

  Steps steps;
  ASSERT_EQ(fs->CopyVolumeExact(2, 3, &steps), 0);
  EXPECT_EQ(ReadAll(dest), original);
  EXPECT_EQ(ReadAll(source), original);

  unsigned long const units = (6 << 20) / 8192;
  unsigned long const blocksPerUnit = 16;
  EXPECT_EQ(steps.TotalBlocks(), units * blocksPerUnit);
  EXPECT_EQ(steps.BlockCount(), units * blocksPerUnit);
  // Ten single units, then batches of the engine's size.
  ASSERT_EQ(steps.blockSteps.size(), 10 + (units - 10 + 31) / 32);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(steps.blockSteps[i], blocksPerUnit);
  EXPECT_EQ(steps.blockSteps[10], blocksPerUnit * static_cast<unsigned>(Storage::MaxClusters()));
  // Every step is timed by what its reads took on the clock.
  for (size_t i = 0; i < steps.blockSteps.size(); ++i)
    EXPECT_EQ(steps.times[i], static_cast<long long>(steps.blockSteps[i]) * kMicrosPerBlock) << i;
  EXPECT_EQ(steps.TimeSoFar(), static_cast<long long>(units * blocksPerUnit) * kMicrosPerBlock);
}

TEST_F(CopyVolumeTest, ExactCopyOntoASmallerDiskCopiesWhatFits) {
  std::string const source = MakeAudioDisk("src.img", 6 << 20, "MORVU5.0", 2);
  std::string const dest = temp + "/dest.img";
  ASSERT_FALSE(source.empty());
  ASSERT_TRUE(sim::ImageTarget::CreateImage(dest, (2 << 20) + 1000));
  Attach(4, source);
  Attach(5, dest);
  Steps steps;
  ASSERT_EQ(fs->CopyVolumeExact(4, 5, &steps), 0);
  // Units of one 4 KB cluster: as many whole ones as the 2 MB disk holds.
  std::string const copied = ReadAll(dest);
  std::string const original = ReadAll(source);
  ASSERT_EQ(copied.size(), static_cast<size_t>((2 << 20) + 1000));
  EXPECT_EQ(copied.substr(0, 2 << 20), original.substr(0, 2 << 20));
  EXPECT_EQ(copied.substr(2 << 20), std::string(1000, '\0'));
  EXPECT_EQ(steps.TotalBlocks(), static_cast<unsigned long>((2 << 20) / 512));
  EXPECT_TRUE(log->Has("holds 512 of 1536 units"));
}

TEST_F(CopyVolumeTest, ExactCopyStopsWhenTheReporterSaysSo) {
  std::string const source = MakeAudioDisk("src.img", 2 << 20, "ZOVIDO02", 3);
  std::string const dest = temp + "/dest.img";
  ASSERT_TRUE(sim::ImageTarget::CreateImage(dest, 2 << 20));
  Attach(2, source);
  Attach(3, dest);
  Steps steps;
  steps.stopAt = 12;  // within the batches
  EXPECT_EQ(fs->CopyVolumeExact(2, 3, &steps), ERR_USER_CANCELLED);
  EXPECT_EQ(steps.blockSteps.size(), 12u);
  std::string const copied = ReadAll(dest);
  size_t const done = (10 + 2 * 32) * 8192;
  EXPECT_EQ(copied.substr(0, done), ReadAll(source).substr(0, done));
  EXPECT_EQ(copied.substr(done), std::string(copied.size() - done, '\0'));
}

TEST_F(CopyVolumeTest, RefusalsAndFailuresLeaveTheSourceAsItWas) {
  std::string const audio = MakeAudioDisk("audio.img", 2 << 20, "MORVU5.0", 4);
  std::string const plain = MakeAudioDisk("plain.img", 2 << 20, "mkfs.fat", 5);
  std::string const blank = temp + "/blank.img";
  std::string const spare = temp + "/spare.img";
  std::string const locked = temp + "/locked.img";
  ASSERT_TRUE(sim::ImageTarget::CreateImage(blank, 2 << 20));
  ASSERT_TRUE(sim::ImageTarget::CreateImage(spare, 2 << 20));
  ASSERT_TRUE(sim::ImageTarget::CreateImage(locked, 2 << 20));
  Attach(0, audio);
  Attach(1, plain);
  Attach(2, blank);
  Attach(3, spare);
  Attach(4, locked, true);
  std::string const audioBytes = ReadAll(audio);
  std::string const plainBytes = ReadAll(plain);

  struct Case {
    char const* what;
    bool exact;
    int src, dest, status;
  };
  Case const cases[] = {
      {"exact: not SCSI ids", true, 12, 3, ERR_NO_VOLUME},
      {"exact: the same disk", true, 0, 0, ERR_DUPLICATE_FILENAME},
      {"exact: no partition sector on the source", true, 2, 3, ERR_INVALID_PARTITION},
      {"exact: no disk at the destination", true, 0, 7, ERR_NO_SCSI_DEVICE},
      {"exact: write-protected destination", true, 0, 4, ERR_FILE_WRITE},
      {"files: not SCSI ids", false, 0, 20, ERR_NO_VOLUME},
      {"files: the same disk", false, 1, 1, ERR_DUPLICATE_FILENAME},
      {"files: source not an audio disk", false, 1, 0, ERR_NOT_AUDIO_VOLUME_2},
      {"files: destination not an audio disk", false, 0, 1, ERR_NOT_AUDIO_VOLUME_3},
      {"files: destination unformatted", false, 0, 3, ERR_NOT_AUDIO_VOLUME_3},
  };
  for (auto const& c : cases) {
    int const status = c.exact ? fs->CopyVolumeExact(c.src, c.dest, nullptr)
                               : fs->CopyVolume(c.src, c.dest, nullptr, 0);
    EXPECT_EQ(status, c.status) << c.what;
  }
  EXPECT_EQ(ReadAll(audio), audioBytes);
  EXPECT_EQ(ReadAll(plain), plainBytes);
  EXPECT_EQ(ReadAll(spare), std::string(2 << 20, '\0'));
  EXPECT_EQ(ReadAll(locked), std::string(2 << 20, '\0'));
}

}  // namespace

namespace {

TEST_F(CopyVolumeTest, EngineClusterCopyMovesOnlyTheNamedClusters) {
  std::string const a = MakeAudioDisk("a.img", 1 << 20, "MORVU5.0", 8);
  std::string const b = temp + "/b.img";
  ASSERT_TRUE(sim::ImageTarget::CreateImage(b, 1 << 20));
  Attach(6, a);
  Attach(7, b);
  ClusterID const from[] = {ClusterID(6, 3), ClusterID(6, 9)};
  ClusterID const to[] = {ClusterID(7, 40), ClusterID(7, 2)};
  // No cluster size set for the destination drive: nothing is moved.
  EXPECT_EQ(SCSI::CopyClusters(from, to, 2), ERR_SCSI);
  EXPECT_EQ(ReadAll(b), std::string(1 << 20, '\0'));
  // 16 KB clusters from sector 8 on.
  ASSERT_EQ(SCSI::SetDriveParameters(7, 16384, 512, 8, 0, 1), 0);
  ASSERT_EQ(SCSI::CopyClusters(from, to, 2), 0);
  std::string const source = ReadAll(a);
  std::string expected(1 << 20, '\0');
  expected.replace(4096 + 40 * 16384, 16384, source.substr(4096 + 3 * 16384, 16384));
  expected.replace(4096 + 2 * 16384, 16384, source.substr(4096 + 9 * 16384, 16384));
  EXPECT_TRUE(ReadAll(b) == expected);
  EXPECT_EQ(ReadAll(a), source);
}

// Drives of different sector sizes: each is addressed in its own sectors.
TEST_F(CopyVolumeTest, EngineClusterCopyReadsASourceOfAnotherSectorSizeInItsOwnSectors) {
  std::string const a = MakeAudioDisk("a.img", 1 << 20, "MORVU5.0", 9);
  std::string const b = temp + "/b.img";
  ASSERT_TRUE(sim::ImageTarget::CreateImage(b, 1 << 20));
  sim::ImageTarget::Options optical;
  optical.blockLength = 2048;
  SCSI::InstallDevice(6, new sim::ImageTarget(6, a, optical));
  Attach(7, b);
  ASSERT_EQ(SCSI::SetDriveParameters(6, 16384, 2048, 0, 0, 1), 0);
  ASSERT_EQ(SCSI::SetDriveParameters(7, 16384, 512, 0, 0, 1), 0);
  ClusterID const from[] = {ClusterID(6, 5)};
  ClusterID const to[] = {ClusterID(7, 11)};
  ASSERT_EQ(SCSI::CopyClusters(from, to, 1), 0);
  std::string const source = ReadAll(a);
  EXPECT_TRUE(ReadAll(b).substr(11 * 16384, 16384) == source.substr(5 * 16384, 16384));
  // Clusters of another size are refused, nothing written.
  ASSERT_EQ(SCSI::SetDriveParameters(6, 8192, 2048, 0, 0, 1), 0);
  std::string const before = ReadAll(b);
  EXPECT_EQ(SCSI::CopyClusters(from, to, 1), ERR_SCSI);
  EXPECT_TRUE(ReadAll(b) == before);
}

}  // namespace

}  // namespace copy_volume_test
