// The command layer against a storage driver that answers as a test says.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Clock.h"
#include "tests/support/StorageCard.h"

namespace {

// Answers every call through `answer`, recording the calls.
class FakeStorage : public Storage {
 public:
  // One recorded driver call. Through ReadSectors the count is in sectors and the mode is 0;
  // through DoSCSI both are what the command layer passed.
  struct Call {
    unsigned char id;
    unsigned char opcode;
    unsigned long count;
    int mode;
  };
  std::vector<Call> calls;
  // A negotiation message as a driver reads it: a whole 12-byte command block.
  std::vector<std::array<unsigned char, 12>> messages;
  // Succeeds by default; a test replaces it to make the driver fail. The Call it gets is a
  // reference into calls, so an answer must not add to that vector.
  std::function<int(Call const&, unsigned char* sense)> answer = [](Call const&, unsigned char*) {
    return 0;
  };

  int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void*,
             unsigned char* sense, int, int mode) override {
    // Sense starts as zeros, so an answer sets just the bytes it needs and nothing of an earlier
    // failure shows through. The caller has to supply at least 32 bytes.
    std::memset(sense, 0, 32);
    calls.push_back({id, cdb[0], count, mode});
    if (mode != 0) {
      messages.emplace_back();
      // Copies 12 bytes whatever the opcode, so it stays inside the nonzero-mode branch: an
      // ordinary 6-byte or 10-byte command block may end sooner.
      std::memcpy(messages.back().data(), cdb, messages.back().size());
    }
    return answer(calls.back(), sense);
  }
  int ReadSectors(unsigned char id, unsigned long, unsigned short count, void*,
                  unsigned char* sense, unsigned short, int) override {
    std::memset(sense, 0, 32);
    // This entry point gets no command block, so the READ(10) opcode is filled in to make sector
    // reads look like other calls in the record.
    calls.push_back({id, 0x28, count, 0});
    return answer(calls.back(), sense);
  }
};

// Builds fixed-format sense data: response code 0x70, the key in byte 2, the additional code and
// its qualifier in bytes 12 and 13. Other bytes are left as they were, which lets a test add an
// address in bytes 3 to 6.
void Sense(unsigned char* s, int key, int code, int qualifier) {
  s[0] = 0x70;
  s[2] = static_cast<unsigned char>(key);
  s[12] = static_cast<unsigned char>(code);
  s[13] = static_cast<unsigned char>(qualifier);
}

class SCSICommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage = new FakeStorage;
    card.Start(storage);
    // Must follow card.Start: the scan sends its commands through the driver installed there, and
    // they would otherwise be counted in the tests' expectations.
    SCSI::Init();
    storage->calls.clear();  // the scan's commands
  }
  void TearDown() override { card.Stop(); }
  FakeStorage* storage = nullptr;  // the card's
  testsupport::StorageCard card;
};

TEST(SCSICommandBlocks, FieldsAndCounts) {
  TestUnitReadySCSI tur;
  tur.WriteCount(512);
  // The direction travels inside the count as bit 0x80000: 0x80000 + 0x200 = 0x80200. ReadCount
  // gives the byte count without that bit.
  EXPECT_EQ(tur.DataCount(), 0x80200u);
  EXPECT_EQ(tur.ReadCount(), 0x200u);
  EXPECT_TRUE(tur.IsWrite());

  // Spacing backwards is a negative 24-bit count, so -1 becomes FF FF FF in bytes 2 to 4; byte 1
  // holds the kind of mark.
  SpaceSCSI back(-1, SpaceSCSI::kFilemarks);
  EXPECT_EQ(back.CDB()[1], 1);
  EXPECT_EQ(back.CDB()[2], 0xFF);
  EXPECT_EQ(back.CDB()[3], 0xFF);
  EXPECT_EQ(back.CDB()[4], 0xFF);

  unsigned char buffer[64 * 512];
  ReadTapeSCSI read(buffer, 64);
  // 64 blocks of 512 bytes are 32768 bytes, while bit 0 of byte 1 selects fixed-length blocks, so
  // the command itself counts blocks.
  EXPECT_EQ(read.ReadCount(), 32768u);
  EXPECT_EQ(read.CDB()[1], 0x01);
  EXPECT_EQ(read.Timeout(), 600);
  EXPECT_EQ(read.BlockCount(), 64u);

  // The address is stored high byte first in bytes 2 to 5 and the length in bytes 7 and 8, so
  // 0x0506 leaves 0x06 in byte 8.
  SCSICommand10 ten(0x28, 0x01020304, 0x0506);
  EXPECT_EQ(ten.LogicalBlockAddress(), 0x01020304u);
  EXPECT_EQ(ten.TransferLength(), 0x0506);
  EXPECT_EQ(ten.CDB()[2], 0x01);
  EXPECT_EQ(ten.CDB()[8], 0x06);
  // 0x1FFFFF is the largest address a 6-byte command can carry: 21 bits, of which the top five,
  // 0x1F, share byte 1.
  SCSICommand6 six(0x08, 0x1FFFFF, 9);
  EXPECT_EQ(six.LogicalBlockAddress(), 0x1FFFFFu);
  EXPECT_EQ(six.CDB()[1], 0x1F);
  SCSICommand12 twelve(0xAD, 0xC0, 128);
  EXPECT_EQ(twelve.Control(), 0xC0);
  EXPECT_EQ(twelve.TransferLength(), 128);

  EXPECT_EQ(Swap24(0x123456), 0x563412u);
  EXPECT_STREQ(CommandName(0x12), "INQUIRY");
  EXPECT_STREQ(CommandName(0xAD), "READ_DISC_STRUCT");
  EXPECT_STREQ(CommandName(0x99), "CMD?");
}

TEST(SCSICommandBlocks, ReturnedDataIsReadWithinItsBuffer) {
  // Parameters 0001h (4 bytes) and 0002h (8 bytes).
  LogSenseSCSI log(0x31, 36);
  // A 4-byte header gives a page length of 20: parameter 1 takes 4 + 4 bytes and parameter 2 takes
  // 4 + 8. The two FF bytes lie past that length and must not be read as another parameter, so
  // asking for parameter 3 gives 0. For the 8-byte parameter the first four bytes are the result.
  unsigned char const page[] = {0x31, 0,    0, 20, 0, 1, 0x40, 4, 0, 0, 0x12, 0x34, 0,
                                2,    0x40, 8, 1,  2, 3, 4,    5, 6, 7, 8,    0xFF, 0xFF};
  std::memcpy(log.DataBuffer(), page, sizeof page);
  EXPECT_EQ(log.Parameter(1), 0x1234u);
  EXPECT_EQ(log.Parameter(2), 0x01020304u);
  EXPECT_EQ(log.Parameter(3), 0u);

  // Partition 1's size sits at byte 8 on a short page, at byte 10 otherwise.
  MediumPartitionPage partitions;
  // Byte 1 is the page's own length, and it decides where the size is stored; the test sets it by
  // hand to cover both places.
  partitions.Data()[1] = 8;
  partitions.PartitionSize(0x0102);
  EXPECT_EQ(partitions.Data()[8], 0x01);
  partitions.Data()[1] = 10;
  partitions.PartitionSize(0x0304);
  EXPECT_EQ(partitions.Data()[10], 0x03);
  EXPECT_EQ(partitions.PartitionSize(), 0x0304);

  ModeSelectSCSI select(&partitions, 1, nullptr, 0, 0);
  EXPECT_EQ(select.CDB()[1], 0x11);  // PF and SP
  // A 4-byte header precedes the page, which is 12 bytes because its length byte was last set to
  // 10 and the two bytes before the data are not counted in it. Byte 4 of the block is thus the
  // page's first byte.
  EXPECT_EQ(select.WriteCount(), 4u + 12u);
  EXPECT_EQ(select.Header()[4], 0x11);
}

TEST_F(SCSICommandTest, NothingReachesTheDriverBeforeInitialisation) {
  // Takes back the initialised state that SetUp established, while the driver stays installed and
  // could still record a call.
  SCSI::InitFlag(0);
  TestUnitReadySCSI tur;
  EXPECT_EQ(SCSI::Do(2, &tur), ERR_NO_VOLUME);
  EXPECT_TRUE(storage->calls.empty());
}

TEST_F(SCSICommandTest, CheckConditionsAreRetriedOrMappedAsTheirSenseSays) {
  // The sense to report, then the status the caller must see and how many times the driver must
  // have been called to get there.
  struct Case {
    int key, code, qualifier;
    int status;
    size_t attempts;
  };
  Case const cases[] = {
      {8, 0x00, 0x05, ERR_END_OF_FILE, 1},
      {7, 0x27, 0x00, ERR_WRITE_PROTECTED, 1},
      {2, 0x3A, 0x00, ERR_SCSI_CHECK_CONDITION, 2},
      {1, 0x18, 0x00, 0, 1},  // recovered: the data is good
  };
  for (auto const& c : cases) {
    storage->calls.clear();
    // The answer holds c by reference, so it is installed again in each round and must not be used
    // once the loop is over.
    storage->answer = [&](FakeStorage::Call const&, unsigned char* s) {
      Sense(s, c.key, c.code, c.qualifier);
      return ERR_SCSI_CHECK_CONDITION;
    };
    TestUnitReadySCSI tur;
    EXPECT_EQ(SCSI::Do(2, &tur), c.status) << c.code;
    EXPECT_EQ(storage->calls.size(), c.attempts) << c.code;
  }
}

TEST_F(SCSICommandTest, TheLastSenseRecordNamesTheFailingId) {
  storage->answer = [](FakeStorage::Call const&, unsigned char* s) {
    Sense(s, 3, 0x11, 0x00);
    // Bytes 3 to 6 are the sense information field, high byte first: 00 00 12 34 is block 0x1234.
    s[3] = 0x00, s[4] = 0x00, s[5] = 0x12, s[6] = 0x34;
    return ERR_SCSI_CHECK_CONDITION;
  };
  TestUnitReadySCSI tur;
  EXPECT_EQ(SCSI::Do(3, &tur), ERR_SCSI_CHECK_CONDITION);
  // The id is kept as a bit in a byte: id 3 gives 1 << 3 = 0x08.
  EXPECT_EQ(SCSI::LastSenseID(), 0x08);
  EXPECT_EQ(SCSI::LastSenseKey(), 3);
  EXPECT_EQ(SCSI::LastSenseCode(), 0x11);
  EXPECT_EQ(SCSI::LastSenseLBA(), 0x1234u);
  TestUnitReadySCSI again;
  EXPECT_EQ(SCSI::Do(9, &again), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::LastSenseID(), 0);  // ids 8 and 9 have no bit
}

TEST_F(SCSICommandTest, OtherDriverFailuresBecomeScsiErrors) {
  // 99 stands for a status the command layer does not know, which becomes the general error; a
  // busy status keeps its own value.
  storage->answer = [](FakeStorage::Call const&, unsigned char*) { return 99; };
  TestUnitReadySCSI tur;
  EXPECT_EQ(SCSI::Do(1, &tur), ERR_SCSI);
  storage->answer = [](FakeStorage::Call const&, unsigned char*) { return ERR_SCSI_BUSY; };
  EXPECT_EQ(SCSI::Do(1, &tur), ERR_SCSI_BUSY);
}

TEST_F(SCSICommandTest, AChangedMediumReportIsNotTakenForADoneCommand) {
  int reports = 1;
  storage->answer = [&](FakeStorage::Call const&, unsigned char* s) {
    // With reports at 1, the first call reports the change and the second succeeds, which accounts
    // for the two calls expected below.
    if (reports-- <= 0) return 0;
    Sense(s, 6, 0x28, 0x00);
    // The cast gives both returns of the lambda the type int, as its deduced return type requires.
    return static_cast<int>(ERR_SCSI_CHECK_CONDITION);
  };
  std::vector<unsigned char> buffer(512);
  EXPECT_EQ(SCSI::ReadSectors(2, buffer.data(), 0, 512, 1), 0);
  EXPECT_EQ(storage->calls.size(), 2u);  // issued again after the report
  // A medium that keeps reporting a change never gives a pretended success.
  reports = 100;
  EXPECT_EQ(SCSI::ReadSectors(2, buffer.data(), 0, 512, 1), ERR_FILE_READ);
}

TEST_F(SCSICommandTest, SectorTransfersGoInChunksOf128K) {
  std::vector<unsigned char> buffer(300 * 2048);
  // Taken before the transfer because the test checks how far the counter moves, not its absolute
  // value.
  unsigned const doneBefore = SCSI::GetCounters().readDone;
  ASSERT_EQ(SCSI::ReadSectors(2, buffer.data(), 10, 2048, 300), 0);
  std::vector<unsigned long> chunks;
  for (auto const& c : storage->calls) chunks.push_back(c.count);
  // 128 KiB holds 64 sectors of 2048 bytes, so 300 sectors make four full chunks and a rest of 300
  // - 256 = 44.
  EXPECT_EQ(chunks, (std::vector<unsigned long>{64, 64, 64, 64, 44}));
  EXPECT_EQ(SCSI::GetCounters().readDone - doneBefore, 5u);

  storage->answer = [](FakeStorage::Call const&, unsigned char*) { return ERR_NO_SCSI_DEVICE; };
  EXPECT_EQ(SCSI::ReadSectors(2, buffer.data(), 10, 2048, 300), ERR_FILE_READ);
  EXPECT_EQ(SCSI::ReadSectors(2, buffer.data(), 0, 512, -1), ERR_FILE_READ);
  EXPECT_EQ(SCSI::ReadSectors(12, buffer.data(), 0, 512, 1), ERR_FILE_READ);
  EXPECT_EQ(SCSI::ReadSectors(2, nullptr, 0, 512, 1), ERR_FILE_READ);
  // A run past the 32-bit block addresses is refused before any command.
  storage->calls.clear();
  // 0xFFFFFFF0 + 32 ends 16 blocks beyond the 32-bit range.
  EXPECT_EQ(SCSI::ReadSectors(2, buffer.data(), 0xFFFFFFF0ul, 512, 32), ERR_FILE_READ);
  EXPECT_TRUE(storage->calls.empty());
}

TEST_F(SCSICommandTest, CardSemaphoresFollowTheNumberOfCards) {
  EXPECT_STREQ(SCSI::CardSem(3)->Name(), "SCSISem");
  cardCount = 2;
  // With a second card the ids 3 and 4 must get different semaphores, so that work on one card
  // need not hold up the other.
  EXPECT_STREQ(SCSI::CardSem(3)->Name(), "SCSISem1");
  EXPECT_STREQ(SCSI::CardSem(4)->Name(), "SCSISem");
}

TEST_F(SCSICommandTest, ABusyDeviceIsAskedThirtyTimesDuringNegotiation) {
  storage->answer = [](FakeStorage::Call const&, unsigned char*) { return ERR_SCSI_BUSY; };
  bigtime_t const start = platform::Clock::Get().Now();
  EXPECT_EQ(SCSI::DoNegotiate(2, 1, 25, 15, 0), ERR_SCSI);
  EXPECT_EQ(storage->calls.size(), 30u);
  // Thirty attempts have 29 pauses between them, and at one second each they take at least
  // 29,000,000 microseconds.
  EXPECT_GE(platform::Clock::Get().Now() - start, 29 * 1000000LL);
  EXPECT_EQ(storage->calls[0].mode, 1);
}

TEST_F(SCSICommandTest, NegotiationMessagesFillAWholeCommandBlock) {
  using Block = std::array<unsigned char, 12>;
  struct Case {
    int type;
    unsigned char period, offset, width;
    Block message;
  } const cases[] = {
      {1, 12, 15, 0, Block{0x01, 0x03, 0x01, 12, 15}},
      {3, 0, 0, 1, Block{0x01, 0x02, 0x03, 1}},
  };
  for (auto const& c : cases) {
    storage->messages.clear();
    EXPECT_EQ(SCSI::DoNegotiate(2, c.type, c.period, c.offset, c.width), 0);
    ASSERT_EQ(storage->messages.size(), 1u) << c.type;
    EXPECT_EQ(storage->messages[0], c.message) << c.type;
    EXPECT_EQ(storage->calls.back().mode, c.type);
  }
  storage->calls.clear();
  // Type 2 has no message and is refused before the driver is called.
  EXPECT_EQ(SCSI::DoNegotiate(2, 2, 0, 0, 0), ERR_SCSI_CHECK_CONDITION);
  EXPECT_TRUE(storage->calls.empty());
}

}  // namespace
