// Tape transfers through the storage driver to a simulated tape drive whose
// fault rules make it fail as a real one does: each failure reaches the
// caller as its status and leaves nothing half written on the tape.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/scsi/SCSI.h"
#include "platform/devfs/DeviceRegistry.h"
#include "sim/scsi/ScsiTarget.h"
#include "tests/support/StorageCard.h"

namespace tape_fault_test {

namespace {

using Bytes = std::vector<unsigned char>;
using F = sim::ScsiFault;
constexpr unsigned kTape = 4;

Bytes Pattern(size_t n, int seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + seed);
  return v;
}

class TapeFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("morvu-tape-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    card.Start(new Storage);
  }
  void TearDown() override {
    card.Stop([] { platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape)); });
    std::filesystem::remove_all(dir);
  }
  // A tape drive at kTape holding an empty tape of `capacity` bytes (0: no limit).
  void Start(long long capacity = 0) {
    image = (dir / "tape.tap").string();
    std::ofstream(image, std::ios::binary).flush();
    sim::ScsiTarget::Identity identity;
    identity.type = 1;
    identity.removable = true;
    identity.product = "IMAGE TAPE";
    tape = std::make_shared<sim::TapeTarget>(identity, image, capacity);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kTape), tape), B_OK);
    SCSI::Init();
    ASSERT_NE(SCSI::Device(kTape), nullptr);
    ASSERT_EQ(SCSI::LockTape(kTape, 0), 0);
  }
  long long ImageSize() const { return static_cast<long long>(std::filesystem::file_size(image)); }

  std::filesystem::path dir;
  std::string image;
  std::shared_ptr<sim::TapeTarget> tape;
  testsupport::StorageCard card;
};

TEST_F(TapeFaultTest, EachFaultRuleReachesTheCallerAsItsStatus) {
  enum Op { kWrite, kMark, kRead };
  struct Case {
    char const* name;
    F fault;
    Op op;
    int status;
    unsigned char key, code;  // the last sense, for a check condition
  } const cases[] = {
      {"write protected blocks",
       {F::kWriteProtect, 0, ~0ULL, -1},
       kWrite,
       ERR_WRITE_PROTECTED,
       7,
       0x27},
      {"write protected mark",
       {F::kWriteProtect, 0, ~0ULL, -1},
       kMark,
       ERR_WRITE_PROTECTED,
       7,
       0x27},
      {"not ready", {F::kNotReady, 0, ~0ULL, -1}, kWrite, ERR_SCSI_CHECK_CONDITION, 2, 0x04},
      {"busy", {F::kBusy, 0, ~0ULL, -1}, kWrite, ERR_SCSI_BUSY, 0, 0},
      // A transfer is never issued twice, not even after a reset.
      {"unit attention",
       {F::kUnitAttention, 0, ~0ULL, 1},
       kWrite,
       ERR_SCSI_CHECK_CONDITION,
       6,
       0x29},
      {"unreadable block", {F::kMediumError, 1, 1, -1}, kRead, ERR_SCSI_CHECK_CONDITION, 3, 0x11},
      {"unwritable block", {F::kMediumError, 3, 3, -1}, kWrite, ERR_SCSI_CHECK_CONDITION, 3, 0x0C},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    SCSI::Quit();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
    Start();
    Bytes const first = Pattern(3 * 512, 1);
    ASSERT_EQ(SCSI::WriteTapeBlocks(kTape, first.data(), 3), 0);
    if (c.op == kRead) {
      ASSERT_EQ(SCSI::RewindTape(kTape, 0), 0);
    }
    long long const before = ImageSize();
    tape->AddFault(c.fault);
    SCSI::LastSenseKey(0xF);
    Bytes data = Pattern(2 * 512, 2);
    int const status = c.op == kWrite  ? SCSI::WriteTapeBlocks(kTape, data.data(), 2)
                       : c.op == kMark ? SCSI::WriteFilemark(kTape, 1)
                                       : SCSI::ReadTapeBlocks(kTape, data.data(), 2);
    EXPECT_EQ(status, c.status);
    if (c.status == ERR_SCSI_CHECK_CONDITION || c.status == ERR_WRITE_PROTECTED) {
      EXPECT_EQ(SCSI::LastSenseKey(), c.key);
      EXPECT_EQ(SCSI::LastSenseCode(), c.code);
      EXPECT_EQ(SCSI::LastSenseID(), 1 << kTape);
    }
    // A failed write adds nothing; a failed read gives no data of another block.
    EXPECT_EQ(ImageSize(), before);
    if (c.op == kRead) {
      EXPECT_NE(Bytes(data.begin() + 512, data.end()), Bytes(first.begin() + 1024, first.end()));
    }
  }
}

TEST_F(TapeFaultTest, AFullTapeEndsTheWriteWithItsSenseAndKeepsWholeBlocks) {
  Start(4096);
  Bytes const data = Pattern(16 * 512, 3);
  int const status = SCSI::WriteTapeBlocks(kTape, data.data(), 16);
  EXPECT_NE(status, 0);
  EXPECT_EQ(SCSI::LastSenseKey(), 0x0D);  // volume overflow
  EXPECT_EQ(ImageSize() % (512 + 8), 0);
  EXPECT_GT(ImageSize(), 0);
  // What did fit reads back as written.
  ASSERT_EQ(SCSI::RewindTape(kTape, 0), 0);
  Bytes in(512);
  ASSERT_EQ(SCSI::ReadTapeBlocks(kTape, in.data(), 1), 0);
  EXPECT_EQ(in, Bytes(data.begin(), data.begin() + 512));
  long left = 99;
  ASSERT_EQ(SCSI::GetTapeKBytesLeft(kTape, &left, 0), 0);
  EXPECT_EQ(left, 0);
}

}  // namespace

}  // namespace tape_fault_test
