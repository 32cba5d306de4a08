// The bus-and-id sector interface over the simulated machine's targets.
#include "file/scsi/ScsiManager.h"

#include "tests/support/ScsiBus.h"

namespace scsi_manager_test {
namespace {

using namespace scsibus;

// G_SCSI is one pointer for the whole process, so the fixture sets aside the value it finds and
// puts it back before the base class takes the bus down.
class ScsiManagerTest : public ScsiBusTest {
 protected:
  void SetUp() override {
    ScsiBusTest::SetUp();
    // This has to come before Init, because TearDown must restore the pointer as it stood before
    // the test.
    saved = G_SCSI;
    ScsiManager::Init();
  }
  void TearDown() override {
    G_SCSI = saved;
    ScsiBusTest::TearDown();
  }
  ScsiManager* saved = nullptr;
};

TEST_F(ScsiManagerTest, SectorsMoveByIdWhateverTheBusAndReportTheirCount) {
  // The medium error is set for blocks 500 to 509, clear of the transfer at 100 to 107 and met by
  // the one that starts at 505.
  Disk(2, 1 << 20, {{sim::ScsiFault::kMediumError, 500, 509, -1}});
  Start();
  ScsiManager* const first = G_SCSI;
  ScsiManager::Init();
  EXPECT_EQ(G_SCSI, first);  // one object for the whole run

  std::vector<unsigned char> out = Pattern(8 * 512, 3), in(8 * 512);
  unsigned long done = 0;
  // The write names bus 1 and the read below names bus 3, yet both reach id 2, so the bus number
  // takes no part in choosing the drive.
  ASSERT_EQ(G_SCSI->Write(1, 2, 100, 8, out.data(), &done), 0);
  EXPECT_EQ(done, 8u);
  // Block 100 starts at byte 51200 of the image. Looking in the file itself catches a wrong
  // address that a write and a read would share.
  EXPECT_EQ(FileBytes(Image("disk2.img"), 100 * 512, out.size()), out);
  done = 0;
  ASSERT_EQ(G_SCSI->Read(3, 2, 100, 8, in.data(), &done), 0);
  EXPECT_EQ(done, 8u);
  EXPECT_EQ(in, out);

  // A failed transfer leaves the count alone.
  done = 77;
  // The value 77 is neither 0 nor 8, so a count that was cleared or set on failure would show.
  EXPECT_EQ(G_SCSI->Read(1, 2, 505, 8, in.data(), &done), ERR_FILE_READ);
  EXPECT_EQ(done, 77u);
  EXPECT_EQ(G_SCSI->Write(1, 2, 505, 8, out.data(), &done), ERR_FILE_WRITE);
  EXPECT_EQ(done, 77u);
  EXPECT_EQ(G_SCSI->Read(1, 3, 0, 1, in.data(), &done), ERR_FILE_READ);  // nothing at id 3
  EXPECT_EQ(done, 77u);
}

TEST_F(ScsiManagerTest, DriveQueriesAnswerFromTheDrive) {
  Disk(0, 1 << 20);
  config.scsi[4] = {Target::kTape, Image("t.tap"), 0, "", {}};
  ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("ram.img"), 2048 * 64));
  config.scsi[5] = {Target::kOptical, Image("ram.img"), 0, "dvd-ram", {}};
  sim::ScsiTarget::Identity processor;
  processor.type = 3;
  ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("p.img"), 512 * 8));
  // This target is a disk in all but its identity, so the 255 expected from DoInquiry below comes
  // from the reported type and not from a silent id.
  Put(6, std::make_shared<sim::DiskTarget>(processor, Image("p.img")));
  Start();

  unsigned long length = 0;
  // The value returned is the block length in bytes, not the size of the medium: 2048 for the
  // optical drive and 512 for the disk.
  ASSERT_EQ(G_SCSI->ReadCapacity(0, 5, &length), 0);
  EXPECT_EQ(length, 2048u);
  ASSERT_EQ(G_SCSI->ReadCapacity(0, 0, &length), 0);
  EXPECT_EQ(length, 512u);
  // The last block is the drive's, in its own block size; none without one.
  EXPECT_EQ(G_SCSI->GetLastBlock(0, 0), (1 << 20) / 512 - 1);
  // The image holds 2048 * 64 bytes, which makes 64 blocks numbered 0 to 63.
  EXPECT_EQ(G_SCSI->GetLastBlock(0, 5), 63);
  EXPECT_EQ(G_SCSI->GetLastBlock(0, 3), 0);

  unsigned long status = 99;
  EXPECT_EQ(G_SCSI->IsLowLevelFormatted(0, 0, &status), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(G_SCSI->IsLowLevelFormatted(0, 5, &status), 1);
  // No drive: not formatted, the status kept; the capacity output untouched.
  EXPECT_EQ(G_SCSI->IsLowLevelFormatted(0, 3, &status), 0);
  EXPECT_NE(status, 0u);
  length = 1234;
  EXPECT_NE(G_SCSI->ReadCapacity(0, 3, &length), 0);
  EXPECT_EQ(length, 1234u);

  // DoInquiry gives its answer as the return value. The 0xEE fill shows at the end that the first
  // byte was never written.
  unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(G_SCSI->DoInquiry(0, 0, buffer), 0);
  EXPECT_EQ(G_SCSI->DoInquiry(0, 4, buffer), 1);
  EXPECT_EQ(G_SCSI->DoInquiry(0, 5, buffer), 5);
  EXPECT_EQ(G_SCSI->DoInquiry(0, 6, buffer), 255);  // a processor
  EXPECT_EQ(G_SCSI->DoInquiry(0, 3, buffer), 255);  // nothing there
  EXPECT_EQ(buffer[0], 0xEE);

  EXPECT_EQ(G_SCSI->TestUnitReady(0, 0), 0);
  EXPECT_EQ(G_SCSI->TestUnitReady(0, 3), ERR_NO_SCSI_DEVICE);
  // The range runs from block 0 to the highest number. The fault is cleared again so that the
  // reset of the same drive below does not meet it.
  sim::Machine::Target(0)->AddFault({sim::ScsiFault::kNotReady, 0, ~0ULL, -1});
  EXPECT_EQ(G_SCSI->TestUnitReady(0, 0), ERR_SCSI_CHECK_CONDITION);
  sim::Machine::Target(0)->ClearFaults();

  EXPECT_EQ(G_SCSI->ResetDevice(0, 0), 0);
  EXPECT_EQ(G_SCSI->ResetDevice(0, 4), 0);  // a tape is no drive: nothing done

  // Medium locking reaches the removable drive.
  auto optical = std::static_pointer_cast<sim::DiskTarget>(sim::Machine::Target(5));
  // The lock is checked in two places, the simulated drive's own state and the SCSI layer's record
  // for id 5, and the two must change together.
  ASSERT_EQ(G_SCSI->PreventMediaRemoval(0, 5), 0);
  EXPECT_TRUE(optical->RemovalPrevented());
  EXPECT_TRUE(SCSI::Device(5)->IsLocked());
  ASSERT_EQ(G_SCSI->AllowMediaRemoval(0, 5), 0);
  EXPECT_FALSE(optical->RemovalPrevented());
  EXPECT_FALSE(SCSI::Device(5)->IsLocked());
}

TEST_F(ScsiManagerTest, TheFixedAnswersStayFixed) {
  Start();  // no drive at all: the fixed answers do not ask one
  // Taken after Start, so that commands issued while the bus comes up are not counted. The equal
  // count at the end proves that none of the calls between reached the bus.
  unsigned const issued = SCSI::GetCounters().doIssue;
  unsigned long out = 42;
  EXPECT_EQ(G_SCSI->InitializeSCSIBus(0), 0);
  EXPECT_EQ(G_SCSI->IsRemovable(0, 5), 0);
  EXPECT_EQ(G_SCSI->EjectMedia(0, 5), 0);
  EXPECT_EQ(G_SCSI->MediaPresent(0, 0, &out), 1);
  EXPECT_EQ(G_SCSI->MediaProtected(0, 0, &out), 0);
  EXPECT_EQ(out, 42u);
  EXPECT_EQ(G_SCSI->StartStop(0, 0, 1), 0);
  EXPECT_EQ(G_SCSI->SCSIReset(0), 0);
  EXPECT_EQ(SCSI::GetCounters().doIssue, issued);
}

}  // namespace

}  // namespace scsi_manager_test
