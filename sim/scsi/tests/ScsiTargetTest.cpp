// The simulated targets driven with raw command blocks, as the sg interface
// hands them over: what each answers, what lands in its image, and the sense
// each fault rule gives.
#include "sim/scsi/AudioCdTarget.h"
#include "sim/scsi/ScsiTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace scsi_target_test {

namespace {

using Bytes = std::vector<unsigned char>;

struct Result {
  int status;
  sim::ScsiTarget::Request request;
  unsigned char Key() const { return request.sense[2] & 0x0F; }
  unsigned char Code() const { return request.sense[12]; }
  unsigned char Qualifier() const { return request.sense[13]; }
  bool InformationValid() const { return (request.sense[0] & 0x80) != 0; }
  unsigned long Information() const {
    auto const* s = request.sense;
    return static_cast<unsigned long>(s[3]) << 24 | s[4] << 16 | s[5] << 8 | s[6];
  }
};

Result Send(sim::ScsiTarget& target, std::initializer_list<unsigned char> cdb,
            Bytes* data = nullptr, bool out = false) {
  unsigned char block[16] = {};
  std::copy(cdb.begin(), cdb.end(), block);
  Result result{};
  result.request.cdb = block;
  result.request.cdbLength = cdb.size() < 10 ? 6 : static_cast<int>(cdb.size());
  if (data != nullptr) {
    result.request.data = data->data();
    result.request.length = data->size();
  }
  result.request.out = out;
  result.status = target.Execute(result.request);
  result.request.cdb = nullptr;
  return result;
}

unsigned char B(unsigned long v, int shift) { return static_cast<unsigned char>(v >> shift); }

Result Read10(sim::ScsiTarget& t, unsigned long lba, unsigned short n, Bytes* data) {
  return Send(t, {0x28, 0, B(lba, 24), B(lba, 16), B(lba, 8), B(lba, 0), 0, B(n, 8), B(n, 0), 0},
              data);
}
Result Write10(sim::ScsiTarget& t, unsigned long lba, unsigned short n, Bytes* data) {
  return Send(t, {0x2A, 0, B(lba, 24), B(lba, 16), B(lba, 8), B(lba, 0), 0, B(n, 8), B(n, 0), 0},
              data, true);
}

Bytes Pattern(size_t n, int seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 13 + seed);
  return v;
}

Bytes FileBytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

class ScsiTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("morvu-target-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(char const* name) const { return (dir / name).string(); }

  std::unique_ptr<sim::DiskTarget> Disk(long long blocks, bool protect = false) {
    std::string const image = Path("disk.img");
    EXPECT_TRUE(sim::DiskTarget::CreateImage(image, blocks * 512));
    sim::ScsiTarget::Identity identity;
    identity.vendor = "ACME";
    identity.product = "FAST DISK";
    identity.serial = "SN42";
    return std::make_unique<sim::DiskTarget>(identity, image, 512, protect);
  }
  std::unique_ptr<sim::TapeTarget> Tape(long long capacity = 0) {
    std::string const image = Path("tape.tap");
    std::ofstream(image, std::ios::binary).flush();
    sim::ScsiTarget::Identity identity;
    identity.type = 1;
    identity.removable = true;
    return std::make_unique<sim::TapeTarget>(identity, image, capacity);
  }
  std::filesystem::path dir;
};

TEST_F(ScsiTargetTest, ADiskAnswersInquiryAndCapacityAndKeepsItsSectorsInTheImage) {
  auto disk = Disk(100);
  Bytes inquiry(36);
  Result r = Send(*disk, {0x12, 0, 0, 0, 36, 0}, &inquiry);
  ASSERT_EQ(r.status, sim::ScsiTarget::kGood);
  EXPECT_EQ(inquiry[0], 0);    // direct access
  EXPECT_EQ(inquiry[1], 0);    // not removable
  EXPECT_EQ(inquiry[4], 31u);  // additional length
  EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 16), "ACME    ");
  EXPECT_EQ(std::string(inquiry.begin() + 16, inquiry.begin() + 32), "FAST DISK       ");
  // The serial number page, cut at the buffer a caller gave.
  Bytes serial(6);
  r = Send(*disk, {0x12, 1, 0x80, 0, 6, 0}, &serial);
  ASSERT_EQ(r.status, sim::ScsiTarget::kGood);
  EXPECT_EQ(serial[3], 4);
  EXPECT_EQ(std::string(serial.begin() + 4, serial.end()), "SN");

  Bytes capacity(8);
  ASSERT_EQ(Send(*disk, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, &capacity).status, 0);
  EXPECT_EQ(capacity, (Bytes{0, 0, 0, 99, 0, 0, 2, 0}));  // last block, block length

  Bytes out = Pattern(3 * 512, 1), in(3 * 512);
  ASSERT_EQ(Write10(*disk, 97, 3, &out).status, 0);
  Bytes const image = FileBytes(disk->ImagePath());
  ASSERT_EQ(image.size(), 100u * 512);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), image.begin() + 97 * 512));
  ASSERT_EQ(Read10(*disk, 97, 3, &in).status, 0);
  EXPECT_EQ(in, out);
  // READ(6) reaches the same blocks.
  Bytes one(512);
  ASSERT_EQ(Send(*disk, {0x08, 0, 0, 98, 1, 0}, &one).status, 0);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), out.begin() + 512));
}

TEST_F(ScsiTargetTest, ABadRequestIsACheckConditionWithTheFieldItGotWrong) {
  auto disk = Disk(100);
  Bytes buffer = Pattern(2 * 512, 3);
  struct Case {
    char const* name;
    Result result;
    unsigned char key, code;
  } const cases[] = {
      {"past the end", Write10(*disk, 99, 2, &buffer), 5, 0x21},
      {"length and buffer differ", Read10(*disk, 0, 3, &buffer), 5, 0x24},
      {"unknown opcode", Send(*disk, {0xE7, 0, 0, 0, 0, 0}), 5, 0x20},
      {"unknown inquiry page", Send(*disk, {0x12, 1, 0x83, 0, 36, 0}, &buffer), 5, 0x24},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.result.status, sim::ScsiTarget::kCheckCondition) << c.name;
    EXPECT_EQ(c.result.Key(), c.key) << c.name;
    EXPECT_EQ(c.result.Code(), c.code) << c.name;
    EXPECT_EQ(c.result.request.resid, c.result.request.length) << c.name;
  }
  EXPECT_EQ(FileBytes(disk->ImagePath()), Bytes(100 * 512, 0));
  // A drive opened write-protected refuses the write and shows it in the mode header.
  auto locked = Disk(100, true);
  buffer.resize(512);
  Result r = Write10(*locked, 0, 1, &buffer);
  EXPECT_EQ(r.Key(), 7);
  EXPECT_EQ(r.Code(), 0x27);
  Bytes header(4);
  ASSERT_EQ(Send(*locked, {0x1A, 0, 0x3F, 0, 4, 0}, &header).status, 0);
  EXPECT_EQ(header[2] & 0x80, 0x80);
}

TEST_F(ScsiTargetTest, FaultRulesGiveTheSenseOfARealDrive) {
  using F = sim::ScsiFault;
  struct Case {
    char const* name;
    F fault;
    bool write;
    unsigned long lba;
    int status;
    unsigned char key, code, qualifier;
    long information;  // -1: none
    bool inquiryPasses;
  } const cases[] = {
      {"medium error on read", {F::kMediumError, 20, 29, -1}, false, 18, 2, 3, 0x11, 0, 20, true},
      {"medium error on write", {F::kMediumError, 20, 29, -1}, true, 25, 2, 3, 0x0C, 0, 25, true},
      {"not ready", {F::kNotReady, 0, ~0ULL, -1}, false, 0, 2, 2, 0x04, 0x01, -1, true},
      {"write protect", {F::kWriteProtect, 0, ~0ULL, -1}, true, 0, 2, 7, 0x27, 0, -1, true},
      {"unit attention", {F::kUnitAttention, 0, ~0ULL, -1}, false, 0, 2, 6, 0x29, 0, -1, true},
      {"busy", {F::kBusy, 0, ~0ULL, -1}, false, 0, 8, 0, 0, 0, -1, false},
  };
  for (auto const& c : cases) {
    auto disk = Disk(100);
    disk->AddFault(c.fault);
    Bytes data = Pattern(4 * 512, 5);
    Result r = c.write ? Write10(*disk, c.lba, 4, &data) : Read10(*disk, c.lba, 4, &data);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.request.resid, data.size()) << c.name;
    if (c.status == sim::ScsiTarget::kCheckCondition) {
      EXPECT_EQ(r.Key(), c.key) << c.name;
      EXPECT_EQ(r.Code(), c.code) << c.name;
      EXPECT_EQ(r.Qualifier(), c.qualifier) << c.name;
      EXPECT_EQ(r.InformationValid(), c.information >= 0) << c.name;
      if (c.information >= 0) {
        EXPECT_EQ(r.Information(), static_cast<unsigned long>(c.information)) << c.name;
      }
    }
    EXPECT_EQ(FileBytes(disk->ImagePath()), Bytes(100 * 512, 0)) << c.name;
    // INQUIRY still answers a drive that is not ready or has an attention to report.
    Bytes inquiry(36);
    EXPECT_EQ(Send(*disk, {0x12, 0, 0, 0, 36, 0}, &inquiry).status == 0, c.inquiryPasses) << c.name;
  }
  // A medium error touches only its blocks; writes next to them go through.
  auto disk = Disk(100);
  disk->AddFault({F::kMediumError, 20, 29, -1});
  Bytes data = Pattern(4 * 512, 6);
  EXPECT_EQ(Write10(*disk, 16, 4, &data).status, 0);
  EXPECT_EQ(Write10(*disk, 30, 4, &data).status, 0);
  EXPECT_EQ(Read10(*disk, 29, 1, &data).status, sim::ScsiTarget::kCheckCondition);
}

// A host whose file system has room for 16 more blocks of the sparse image:
// writes over blocks the image holds always go through, new ones until the
// room is taken, then the sense of a full disk at the first new block.
TEST_F(ScsiTargetTest, AHostFullRuleRefusesOnlyWhatWouldMakeTheImageGrow) {
  using F = sim::ScsiFault;
  auto disk = Disk(100);
  disk->AddFault({F::kHostFull, 16, ~0ULL, -1});
  Bytes data = Pattern(8 * 512, 7);
  EXPECT_EQ(Write10(*disk, 0, 8, &data).status, 0);
  EXPECT_EQ(Write10(*disk, 0, 8, &data).status, 0);
  EXPECT_EQ(Write10(*disk, 16, 8, &data).status, 0);
  Result const r = Write10(*disk, 32, 8, &data);
  EXPECT_EQ(r.status, sim::ScsiTarget::kCheckCondition);
  EXPECT_EQ(r.Key(), 7);
  EXPECT_EQ(r.Code(), 0x27);
  EXPECT_EQ(r.Qualifier(), 0x07);
  EXPECT_EQ(r.Information(), 32u);
  EXPECT_EQ(Write10(*disk, 16, 8, &data).status, 0);
  Bytes back(8 * 512);
  EXPECT_EQ(Read10(*disk, 16, 8, &back).status, 0);
  EXPECT_EQ(back, data);
  EXPECT_EQ(Read10(*disk, 32, 8, &back).status, 0);
  EXPECT_EQ(back, Bytes(8 * 512, 0));
}

TEST_F(ScsiTargetTest, LimitedRulesWearOffAndAChangedMediumIsReportedOnce) {
  using F = sim::ScsiFault;
  auto disk = Disk(100);
  disk->AddFault({F::kUnitAttention, 0, ~0ULL, 2});
  disk->AddFault({F::kMediumError, 5, 5, 1});
  Bytes data(512);
  Result r = Send(*disk, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(r.Key(), 6);
  EXPECT_EQ(Send(*disk, {0x00, 0, 0, 0, 0, 0}).Key(), 6);
  EXPECT_EQ(Send(*disk, {0x00, 0, 0, 0, 0, 0}).status, 0);
  EXPECT_EQ(Read10(*disk, 5, 1, &data).Code(), 0x11);
  EXPECT_EQ(Read10(*disk, 5, 1, &data).status, 0);  // reassigned: readable again

  disk->MediumChanged();
  r = Read10(*disk, 0, 1, &data);
  EXPECT_EQ(r.Key(), 6);
  EXPECT_EQ(r.Code(), 0x28);
  EXPECT_EQ(Read10(*disk, 0, 1, &data).status, 0);

  disk->AddFault({F::kNotReady, 0, ~0ULL, -1});
  EXPECT_EQ(Read10(*disk, 0, 1, &data).Code(), 0x04);
  disk->ClearFaults();
  EXPECT_EQ(Read10(*disk, 0, 1, &data).status, 0);
}

TEST_F(ScsiTargetTest, AMissingImageIsADriveWithoutAMedium) {
  sim::DiskTarget disk({}, Path("absent.img"));
  Bytes inquiry(36), data(512);
  EXPECT_EQ(Send(disk, {0x12, 0, 0, 0, 36, 0}, &inquiry).status, 0);
  Result r = Send(disk, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(r.Key(), 2);
  EXPECT_EQ(r.Code(), 0x3A);
  EXPECT_EQ(Read10(disk, 0, 1, &data).Code(), 0x3A);
  EXPECT_FALSE(std::filesystem::exists(Path("absent.img")));
}

// Tape commands: fixed 512-byte blocks.
Result TapeWrite(sim::ScsiTarget& t, Bytes* data) {
  unsigned long const n = data->size() / 512;
  return Send(t, {0x0A, 1, B(n, 16), B(n, 8), B(n, 0), 0}, data, true);
}
Result TapeRead(sim::ScsiTarget& t, Bytes* data) {
  unsigned long const n = data->size() / 512;
  return Send(t, {0x08, 1, B(n, 16), B(n, 8), B(n, 0), 0}, data);
}

TEST_F(ScsiTargetTest, ATapeWritesBlocksAndMarksAndReadsThemBackAfterARewind) {
  auto tape = Tape();
  Bytes first = Pattern(2 * 512, 1), second = Pattern(512, 2);
  ASSERT_EQ(TapeWrite(*tape, &first).status, 0);
  ASSERT_EQ(Send(*tape, {0x10, 0, 0, 0, 1, 0}).status, 0);  // one file mark
  ASSERT_EQ(TapeWrite(*tape, &second).status, 0);
  EXPECT_EQ(tape->Position(), 4u);
  // The image as the SIMH format lays it out: length, data, length; 0 a mark.
  Bytes const image = FileBytes(tape->ImagePath());
  ASSERT_EQ(image.size(), 3 * (512u + 8) + 4);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0, 2, 0, 0}));
  EXPECT_EQ(Bytes(image.begin() + 1040, image.begin() + 1044), (Bytes{0, 0, 0, 0}));

  ASSERT_EQ(Send(*tape, {0x01, 0, 0, 0, 0, 0}).status, 0);
  EXPECT_EQ(tape->Position(), 0u);
  Bytes in(3 * 512);
  // A read over the mark stops there: file-mark bit, residue in blocks and bytes.
  Result r = TapeRead(*tape, &in);
  EXPECT_EQ(r.status, sim::ScsiTarget::kCheckCondition);
  EXPECT_EQ(r.request.sense[2], 0x80);
  EXPECT_EQ(r.Qualifier(), 0x01);
  EXPECT_EQ(r.Information(), 1u);
  EXPECT_EQ(r.request.resid, 512u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), in.begin()));
  in.resize(512);
  ASSERT_EQ(TapeRead(*tape, &in).status, 0);
  EXPECT_EQ(in, second);
  // Past the recorded data: blank check, end of data.
  r = TapeRead(*tape, &in);
  EXPECT_EQ(r.Key(), 8);
  EXPECT_EQ(r.Qualifier(), 0x05);

  // SPACE back over one mark lands before it; a block space from there meets it.
  ASSERT_EQ(Send(*tape, {0x11, 1, 0xFF, 0xFF, 0xFF, 0}).status, 0);
  EXPECT_EQ(tape->Position(), 2u);
  r = Send(*tape, {0x11, 0, 0, 0, 2, 0});
  EXPECT_EQ(r.request.sense[2], 0x80);
  EXPECT_EQ(tape->Position(), 3u);
  // Writing in the middle cuts off what came after.
  ASSERT_EQ(Send(*tape, {0x01, 0, 0, 0, 0, 0}).status, 0);
  ASSERT_EQ(TapeWrite(*tape, &second).status, 0);
  EXPECT_EQ(FileBytes(tape->ImagePath()).size(), 512u + 8);
  // Variable-length transfers are refused.
  r = Send(*tape, {0x08, 0, 0, 2, 0, 0}, &in);
  EXPECT_EQ(r.Key(), 5);
  EXPECT_EQ(r.Code(), 0x24);
}

TEST_F(ScsiTargetTest, ATapeReportsItsFaultsAndItsEnd) {
  using F = sim::ScsiFault;
  {
    // A full tape: the block that does not fit is a volume overflow, nothing half written.
    auto tape = Tape(2048);
    Bytes data = Pattern(4 * 512, 1);
    Result r = TapeWrite(*tape, &data);
    EXPECT_EQ(r.Key(), 0x0D);
    EXPECT_EQ(r.Qualifier(), 0x02);
    EXPECT_EQ(r.request.sense[2] & 0x40, 0x40);  // end of medium
    EXPECT_EQ(FileBytes(tape->ImagePath()).size() % (512 + 8), 0u);
  }
  auto tape = Tape();
  Bytes blocks = Pattern(3 * 512, 2);
  ASSERT_EQ(TapeWrite(*tape, &blocks).status, 0);
  ASSERT_EQ(Send(*tape, {0x01, 0, 0, 0, 0, 0}).status, 0);
  // An unreadable second block: the read says so and the tape moves past it.
  tape->AddFault({F::kMediumError, 1, 1, -1});
  Bytes in(512);
  ASSERT_EQ(TapeRead(*tape, &in).status, 0);
  Result r = TapeRead(*tape, &in);
  EXPECT_EQ(r.Key(), 3);
  EXPECT_EQ(r.Code(), 0x11);
  ASSERT_EQ(TapeRead(*tape, &in).status, 0);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), blocks.begin() + 1024));
  tape->ClearFaults();

  Bytes const before = FileBytes(tape->ImagePath());
  tape->AddFault({F::kWriteProtect, 0, ~0ULL, -1});
  Bytes mode(12);
  ASSERT_EQ(Send(*tape, {0x1A, 0, 0, 0, 12, 0}, &mode).status, 0);
  EXPECT_EQ(mode[2] & 0x80, 0x80);
  ASSERT_EQ(Send(*tape, {0x01, 0, 0, 0, 0, 0}).status, 0);
  EXPECT_EQ(TapeWrite(*tape, &in).Key(), 7);
  EXPECT_EQ(Send(*tape, {0x10, 0, 0, 0, 1, 0}).Key(), 7);
  EXPECT_EQ(Send(*tape, {0x19, 1, 0, 0, 0, 0}).Key(), 7);  // erase
  EXPECT_EQ(FileBytes(tape->ImagePath()), before);

  tape->ClearFaults();
  tape->AddFault({F::kNotReady, 0, ~0ULL, 1});
  EXPECT_EQ(Send(*tape, {0x01, 0, 0, 0, 0, 0}).Code(), 0x04);
  EXPECT_EQ(Send(*tape, {0x01, 0, 0, 0, 0, 0}).status, 0);
  // Unloaded, the tape has no medium until it is loaded again.
  ASSERT_EQ(Send(*tape, {0x1B, 0, 0, 0, 0, 0}).status, 0);
  EXPECT_EQ(Send(*tape, {0x00, 0, 0, 0, 0, 0}).Code(), 0x3A);
  ASSERT_EQ(Send(*tape, {0x1B, 0, 0, 0, 1, 0}).status, 0);
  EXPECT_EQ(Send(*tape, {0x00, 0, 0, 0, 0, 0}).status, 0);
}

}  // namespace

namespace {

// A blank CD-R takes writes only where its next track begins and only up to
// its length; a finished disc takes none; READ CD reads audio tracks and
// READ(10) data tracks, each refusing the other.
// A blank DVD-R and BD-R written as a drive records them: only at the next
// writable address, the track and the session closed in turn, and what a
// drive stopped at any step reports is what the next drive on the same
// image reports (the state lives beside the image, not in the object).
TEST_F(ScsiTargetTest, AWriteOnceDiscIsRecordedInOrderAndKeepsItsStateAcrossAStop) {
  struct Case {
    char const* profile;
    unsigned short mmc;
    unsigned long capacity;
  };
  for (Case const c : {Case{"dvd-r", 0x0011, 2298496}, Case{"bd-r", 0x0041, 12219392}}) {
    SCOPED_TRACE(c.profile);
    std::string const image = Path((std::string(c.profile) + ".img").c_str());
    ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 0));
    auto drive = [&] {
      return std::make_unique<sim::OpticalTarget>(*sim::OpticalTarget::FindProfile(c.profile),
                                                  image);
    };
    auto disc = [](sim::OpticalTarget& t) {
      Bytes info(34);
      EXPECT_EQ(Send(t, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, &info).status, 0);
      return info;
    };
    auto track = [](sim::OpticalTarget& t, unsigned char number) {
      Bytes info(36);
      EXPECT_EQ(Send(t, {0x52, 0x01, 0, 0, 0, number, 0, 0, 36, 0}, &info).status, 0);
      return info;
    };
    auto word = [](Bytes const& b, size_t at) {
      return static_cast<unsigned long>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    };
    auto first = drive();
    Send(*first, {0x00, 0, 0, 0, 0, 0});  // the medium change of a new drive
    Bytes config(16);
    ASSERT_EQ(Send(*first, {0x46, 0, 0, 0, 0, 0, 0, 0, 16, 0}, &config).status, 0);
    EXPECT_EQ(config[6] << 8 | config[7], c.mmc) << "current profile";
    EXPECT_EQ(disc(*first)[2], 0x00) << "blank, empty session";
    EXPECT_EQ(word(disc(*first), 20), c.capacity);
    Bytes next = track(*first, 0xFF);
    EXPECT_EQ(next[7] & 0x01, 0x01) << "next writable address valid";
    EXPECT_EQ(word(next, 12), 0u);
    EXPECT_EQ(word(next, 16), c.capacity);

    Bytes data = Pattern(2048 * 4, 5);
    Result const early = Write10(*first, 2, 4, &data);
    EXPECT_EQ(early.Code(), 0x21);
    EXPECT_EQ(early.Qualifier(), 0x02);
    ASSERT_EQ(Write10(*first, 0, 4, &data).status, 0);
    // Stopped in the middle of the track: the disc is written, not finished.
    first.reset();
    auto second = drive();
    Send(*second, {0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(second->DiscStatus(), 1);
    EXPECT_EQ(disc(*second)[2], 0x05) << "incomplete disc, incomplete session";
    EXPECT_EQ(word(track(*second, 0xFF), 12), 4u) << "writing goes on after the 4 blocks";
    EXPECT_EQ(Write10(*second, 0, 4, &data).Qualifier(), 0x02) << "written blocks stay";
    Bytes more = Pattern(2048 * 2, 9);
    ASSERT_EQ(Write10(*second, 4, 2, &more).status, 0);
    ASSERT_EQ(Send(*second, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, 0);
    ASSERT_EQ(Send(*second, {0x5B, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}).status, 0);
    ASSERT_EQ(Send(*second, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).status, 0);
    second.reset();

    auto third = drive();
    Send(*third, {0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(third->DiscStatus(), 2);
    EXPECT_EQ(disc(*third)[2], 0x0E) << "complete disc, complete session";
    Bytes const closed = track(*third, 1);
    EXPECT_EQ(closed[7] & 0x01, 0) << "nothing more to write";
    EXPECT_EQ(word(closed, 24), 6u);
    EXPECT_EQ(Write10(*third, 6, 2, &more).Qualifier(), 0x02);
    EXPECT_EQ(Send(*third, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).Code(), 0x2C);
    Bytes capacity(8);
    ASSERT_EQ(Send(*third, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, &capacity).status, 0);
    EXPECT_EQ(word(capacity, 0), 5u) << "the last recorded block";
    Bytes back(2048 * 6);
    ASSERT_EQ(Read10(*third, 0, 6, &back).status, 0);
    data.insert(data.end(), more.begin(), more.end());
    EXPECT_EQ(back, data);
    EXPECT_EQ(FileBytes(image), data);
    // A new blank disc in the same drive.
    std::string const blank = image + ".new";
    ASSERT_TRUE(sim::DiskTarget::CreateImage(blank, 0));
    ASSERT_TRUE(third->Insert(blank));
    EXPECT_EQ(third->DiscStatus(), 0);
  }
}

TEST(RecordableCdTest, ABlankCdRIsWrittenInOrderClosedAndReadBack) {
  auto cd = sim::AudioCdTarget::Recordable(20);
  auto const type = [&] {
    Bytes header(12);
    EXPECT_EQ(Send(*cd, {0x1A, 0, 0, 0, 12, 0}, &header).status, 0);
    return header[1];
  };
  EXPECT_EQ(type(), 0x10) << "blank CD-R";
  Bytes audio = Pattern(2352 * 3, 1);
  Bytes data = Pattern(2048 * 2, 2);
  // Not where the disc's next track begins: invalid address for write.
  Result const early = Write10(*cd, 1, 3, &audio);
  EXPECT_EQ(early.status, sim::ScsiTarget::kCheckCondition);
  EXPECT_EQ(early.Code(), 0x21);
  EXPECT_EQ(early.Qualifier(), 0x02);
  ASSERT_EQ(Write10(*cd, 0, 3, &audio).status, 0);
  // A data block into the open audio track is the wrong mode.
  EXPECT_EQ(Write10(*cd, 3, 2, &data).Code(), 0x64);
  ASSERT_EQ(Send(*cd, {0x5B, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}).status, 0);
  EXPECT_EQ(type(), 0x12) << "an open audio CD";
  ASSERT_EQ(Write10(*cd, 3, 2, &data).status, 0);
  // Past the end of the disc: 5 blocks written, 20 in all.
  Bytes long16 = Pattern(2048 * 16, 3);
  EXPECT_EQ(Write10(*cd, 5, 16, &long16).Code(), 0x21);
  ASSERT_EQ(Send(*cd, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).status, 0);
  EXPECT_EQ(type(), 0x02) << "finalized";
  EXPECT_EQ(Write10(*cd, 5, 2, &data).Qualifier(), 0x02);
  // READ CD of the audio track, READ(10) of the data track; not crosswise.
  Bytes back(2352 * 3);
  ASSERT_EQ(Send(*cd, {0xBE, 0, 0, 0, 0, 0, 0, 0, 3, 0x10, 0, 0}, &back).status, 0);
  EXPECT_EQ(back, audio);
  Bytes sectors(2048 * 2);
  ASSERT_EQ(Read10(*cd, 3, 2, &sectors).status, 0);
  EXPECT_EQ(sectors, data);
  EXPECT_EQ(Read10(*cd, 0, 1, &sectors).Code(), 0x64);
  EXPECT_EQ(Send(*cd, {0xBE, 0, 0, 0, 0, 3, 0, 0, 1, 0x10, 0, 0}, &back).Code(), 0x64);
  // The table: an audio track, a data track, the lead-out at 5.
  Bytes toc(4 + 3 * 8);
  ASSERT_EQ(Send(*cd, {0x43, 0, 0, 0, 0, 0, 0, 0, 28, 0}, &toc).status, 0);
  EXPECT_EQ(toc[3], 2);
  EXPECT_EQ(toc[5] & 0x04, 0);
  EXPECT_EQ(toc[13] & 0x04, 0x04);
  EXPECT_EQ(toc[2 * 8 + 4 + 7], 5);
}

}  // namespace

}  // namespace scsi_target_test
