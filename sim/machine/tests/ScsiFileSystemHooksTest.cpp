// What the bus asks of the file-system services: disabled ids, the optical
// drive's id and the read-only flag of a volume.
#include <map>

#include "tests/support/ScsiBus.h"

namespace scsi_file_system_hooks_test {
namespace {

using namespace scsibus;

std::map<int, int> readOnly;  // id -> flag the bus reported
bool rewritable = false;

class ScsiFileSystemHooksTest : public ScsiBusTest {
 protected:
  void SetUp() override {
    ScsiBusTest::SetUp();
    readOnly.clear();
    rewritable = false;
    SCSI::FileSystemHooks hooks;
    hooks.isDiskIDEnabled = [](int id) { return id == 3 ? 0 : 1; };
    hooks.isRewritableOptical = [](int) { return rewritable; };
    hooks.setVolumeReadOnly = [](int id, int flag) { readOnly[id] = flag; };
    SCSI::SetFileSystemHooks(hooks);
  }
  void TearDown() override {
    SCSI::SetFileSystemHooks({});
    ScsiBusTest::TearDown();
  }
};

TEST_F(ScsiFileSystemHooksTest, ADisabledIdIsNotScanned) {
  Disk(2, 1 << 20);
  Disk(3, 1 << 20);
  Start();
  EXPECT_NE(SCSI::Device(2), nullptr);
  EXPECT_EQ(SCSI::Device(3), nullptr);
  EXPECT_EQ(SCSI::Scan(3u), nullptr);
}

TEST_F(ScsiFileSystemHooksTest, TheOpticalIdIsADriveOnlyWithARewritableDisc) {
  ModelDisk(8, 5, "MORVU", "CD DRIVE");
  ModelDisk(4, 5, "MORVU", "CD DRIVE");
  Start();
  EXPECT_EQ(SCSI::IsDrive(8), 0);
  EXPECT_EQ(SCSI::IsDrive(4), 1);  // the rule is id 8's alone
  rewritable = true;
  EXPECT_EQ(SCSI::IsDrive(8), 1);
}

TEST_F(ScsiFileSystemHooksTest, ResetSetsTheVolumeReadOnlyFlagFromTheModeHeader) {
  Disk(0, 1 << 20);
  Disk(1, 1 << 20, {{sim::ScsiFault::kWriteProtect, 0, ~0ULL, -1}});
  Start();
  unsigned type = 0;
  EXPECT_EQ(SCSI::ResetDevice(0, &type, nullptr), 0);
  SCSI::ResetDevice(1, &type, nullptr);
  EXPECT_EQ(readOnly, (std::map<int, int>{{0, 0}, {1, 1}}));
}

}  // namespace

}  // namespace scsi_file_system_hooks_test
