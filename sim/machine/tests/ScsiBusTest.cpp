// The SCSI layer against the simulated machine's targets over image files.
#include "sim/machine/tests/TapePosition.h"
#include "tests/support/ScsiBus.h"

namespace scsi_bus_test {
namespace {

using namespace scsibus;

TEST_F(ScsiBusTest, TheScanFindsEveryConfiguredTargetWithItsInquiryData) {
  Disk(0, 1 << 20);
  config.scsi[4] = {Target::kTape, Image("t.tap"), 0, "", {}};
  config.scsi[5] = {Target::kOptical, Image("missing.iso"), 0, "dvd-ram", {}};
  Start();
  for (unsigned id = 0; id < SCSI::kMaxIds; ++id) {
    SCSIDevice* d = SCSI::Device(id);
    if (id == 0 || id == 4 || id == 5) {
      ASSERT_NE(d, nullptr) << id;
      EXPECT_TRUE(d->OnBus());
    } else {
      EXPECT_EQ(d, nullptr) << id;
    }
  }
  EXPECT_TRUE(SCSI::Device(0)->IsDisk());
  EXPECT_STREQ(SCSI::Device(0)->Vendor(), "MORVU   ");
  EXPECT_STREQ(SCSI::Device(0)->Serial(), "MORVU0");
  EXPECT_TRUE(SCSI::Device(4)->IsTape());
  EXPECT_EQ(SCSI::Device(5)->DeviceType(), SCSIDevice::kOptical);
  EXPECT_STREQ(SCSI::Device(5)->Vendor(), "MATSHITA");
  EXPECT_EQ(SCSI::IsDrive(0), 1);
  EXPECT_EQ(SCSI::IsDrive(4), 0);
  EXPECT_EQ(SCSI::IsTape(4), 1);
}

TEST_F(ScsiBusTest, DisksAreReadAndWrittenBySectorAndByCluster) {
  Disk(0, 4 << 20);
  Disk(1, 4 << 20);
  Start();
  unsigned long capacity = 0;
  unsigned short sectorSize = 0;
  int type = -1;
  ASSERT_EQ(SCSI::CheckDrive(0, &capacity, &sectorSize, &type), 0);
  EXPECT_EQ(capacity, 8192u);
  EXPECT_EQ(sectorSize, 512);
  EXPECT_EQ(type, 0);

  // 300 sectors: more than one 128 KB chunk.
  std::vector<unsigned char> out = Pattern(300 * 512, 1), in(300 * 512);
  ASSERT_EQ(SCSI::WriteSectors(0, out.data(), 1000, 512, 300), 0);
  EXPECT_EQ(FileBytes(Image("disk0.img"), 1000 * 512, out.size()), out);
  ASSERT_EQ(SCSI::ReadSectors(0, in.data(), 1000, 512, 300), 0);
  EXPECT_EQ(in, out);

  // Clusters of 8 sectors from the first cluster sector 64, disk 0 to disk 1.
  ASSERT_EQ(SCSI::SetDriveParameters(0, 4096, 512, 64, 0, 1), 0);
  ASSERT_EQ(SCSI::SetDriveParameters(1, 4096, 512, 64, 0, 1), 0);
  std::vector<unsigned char> cluster = Pattern(4096, 2);
  ASSERT_EQ(SCSI::WriteSectors(0, cluster.data(), 64 + 5 * 8, 512, 8), 0);
  ClusterID from[1] = {ClusterID(0, 5)};
  ClusterID to[1] = {ClusterID(1, 9)};
  ASSERT_EQ(SCSI::CopyClusters(from, to, 1), 0);
  EXPECT_EQ(FileBytes(Image("disk1.img"), (64 + 9 * 8) * 512, 4096), cluster);
}

TEST_F(ScsiBusTest, TapesWriteAndReadBlocksAndFileMarksAsSimhImages) {
  config.scsi[4] = {Target::kTape, Image("backup.tap"), 0, "", {}};
  // A tape written elsewhere: two blocks and a mark.
  {
    std::ofstream out(Image("given.tap"), std::ios::binary);
    WriteSimhRecord(out, Pattern(512, 7));
    WriteSimhRecord(out, Pattern(512, 8));
    out.write("\0\0\0\0", 4);
  }
  config.scsi[6] = {Target::kTape, Image("given.tap"), 0, "", {}};
  Start();
  ASSERT_EQ(SCSI::LockTape(4, 0), 0);
  EXPECT_EQ(SCSI::TapeStatus(4), 2);
  std::vector<unsigned char> first = Pattern(3 * 512, 3), second = Pattern(2 * 512, 4);
  ASSERT_EQ(SCSI::WriteTapeBlocks(4, first.data(), 3), 0);
  ASSERT_EQ(SCSI::WriteFilemark(4, 1), 0);
  ASSERT_EQ(SCSI::WriteTapeBlocks(4, second.data(), 2), 0);
  ASSERT_EQ(SCSI::WriteFilemark(4, 1), 0);
  EXPECT_TRUE(TapeAt(4, 0, 7));

  TapeImage image = ReadSimh(Image("backup.tap"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.lengths, (std::vector<long>{512, 512, 512, -1, 512, 512, -1}));
  ASSERT_EQ(image.records.size(), 5u);
  EXPECT_TRUE(std::equal(image.records[1].begin(), image.records[1].end(), first.begin() + 512));
  EXPECT_TRUE(std::equal(image.records[4].begin(), image.records[4].end(), second.begin() + 512));

  ASSERT_EQ(SCSI::RewindTape(4, 0), 0);
  std::vector<unsigned char> in(3 * 512);
  ASSERT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 3), 0);
  EXPECT_EQ(in, first);
  EXPECT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), ERR_END_OF_FILE);  // the mark
  ASSERT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 2), 0);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), in.begin()));
  EXPECT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), ERR_END_OF_FILE);
  EXPECT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), ERR_END_OF_FILE);  // end of data
  EXPECT_EQ(SCSI::LastSenseKey(), 8);
  // Back over the last mark and the block before it, then forward.
  ASSERT_EQ(SCSI::LocateTape(4, 4, 0, 0, 0), 0);
  ASSERT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), 0);
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 512, in.begin()));

  // Writing in the middle ends the recorded data there.
  ASSERT_EQ(SCSI::LocateTape(4, 1, 0, 0, 0), 0);
  ASSERT_EQ(SCSI::WriteFilemark(4, 1), 0);
  EXPECT_EQ(ReadSimh(Image("backup.tap")).lengths, (std::vector<long>{512, -1}));

  ASSERT_EQ(SCSI::ReadTapeBlocks(6, in.data(), 2), 0);
  EXPECT_TRUE(std::equal(in.begin(), in.begin() + 512, Pattern(512, 7).begin()));
  EXPECT_EQ(SCSI::SkipFilemark(6, 1), 0);
  EXPECT_TRUE(TapeAt(6, 0, 3));
  // Back over the mark: the move stops there and says so, and is not repeated.
  EXPECT_EQ(SCSI::SkipBlocks(6, -2), ERR_END_OF_FILE);
  EXPECT_TRUE(TapeAt(6, 0, 2));
  EXPECT_EQ(SCSI::UnlockTape(4, 0, 1), 0);
  EXPECT_EQ(SCSI::TapeStatus(4), 0);  // unloaded: no tape
}

TEST_F(ScsiBusTest, OpticalDrivesReportTheirMedia) {
  struct Case {
    char const* profile;
    bool image;
    bool dvdRam, dvdPlusRW, bdRe, cdR, empty;
    int book;
  };
  Case const cases[] = {
      {"dvd-ram", true, true, false, false, false, false, 1},
      {"dvd+rw", true, false, true, false, false, false, 9},
      {"dvd-r", true, false, false, false, false, false, 2},
      {"bd-re", true, false, false, true, false, false, -1},
      {"cd-r", true, false, false, false, true, false, -1},
      {"cd-rom", false, false, false, false, false, true, -1},
  };
  for (auto const& c : cases) {
    SCSI::Quit();
    std::string const image = Image((std::string(c.profile) + ".iso").c_str());
    if (c.image) {
      ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 2048 * 64));
    }
    config.scsi.clear();
    config.scsi[5] = {Target::kOptical, image, 0, c.profile, {}};
    Start();
    SCSIDevice* d = SCSI::Device(5);
    ASSERT_NE(d, nullptr) << c.profile;
    EXPECT_EQ(d->IsDVD_RAM(), c.dvdRam) << c.profile;
    EXPECT_EQ(d->IsDVD_PLUS_RW(), c.dvdPlusRW) << c.profile;
    EXPECT_EQ(d->IsBD_RE(), c.bdRe) << c.profile;
    EXPECT_EQ(d->IsCD_R(), c.cdR) << c.profile;
    EXPECT_EQ(d->IsEmpty(), c.empty) << c.profile;
    if (!c.dvdRam) {
      EXPECT_EQ(d->GetDVDBookType(), c.empty ? -1 : c.book) << c.profile;
    }
    unsigned long blocks = 0;
    unsigned short size = 0;
    int const status = SCSI::CheckDrive(5, &blocks, &size);
    if (c.empty) {
      EXPECT_EQ(status, ERR_WAITING_FOR_MEDIA) << c.profile;
    } else {
      EXPECT_EQ(status, 0) << c.profile;
      EXPECT_EQ(size, 2048);
      EXPECT_EQ(blocks, 64u);
    }
  }
  // A read-only disc refuses writes with its sense; the caller is told.
  std::vector<unsigned char> buffer(2048);
  EXPECT_EQ(SCSI::WriteSectors(5, buffer.data(), 0, 2048, 1), ERR_FILE_WRITE);
}

TEST_F(ScsiBusTest, FaultRulesGiveTheirSenseAndNeverASuccess) {
  using F = sim::ScsiFault;
  struct Case {
    char const* name;
    F fault;
    bool write;
    unsigned char key, code, qualifier;
  };
  Case const cases[] = {
      {"medium error on read", {F::kMediumError, 100, 199, -1}, false, 3, 0x11, 0},
      {"medium error on write", {F::kMediumError, 100, 199, -1}, true, 3, 0x0C, 0},
      {"not ready", {F::kNotReady, 0, ~0ULL, -1}, false, 2, 0x04, 0x01},
      {"no room on write", {F::kFull, 100, 199, -1}, true, 7, 0x27, 0x07},
      {"write protect", {F::kWriteProtect, 0, ~0ULL, -1}, true, 7, 0x27, 0},
  };
  for (auto const& c : cases) {
    SCSI::Quit();
    config.scsi.clear();
    Disk(2, 1 << 20);
    Start();
    ASSERT_NE(SCSI::Device(2), nullptr);
    sim::Machine::Target(2)->AddFault(c.fault);
    std::vector<unsigned char> data = Pattern(64 * 512, 5);
    SCSI::LastSenseKey(0);
    int const status = c.write ? SCSI::WriteSectors(2, data.data(), 150, 512, 64)
                               : SCSI::ReadSectors(2, data.data(), 150, 512, 64);
    EXPECT_EQ(status, c.write ? ERR_FILE_WRITE : ERR_FILE_READ) << c.name;
    EXPECT_EQ(SCSI::LastSenseID(), 0x04) << c.name;
    EXPECT_EQ(SCSI::LastSenseKey(), c.key) << c.name;
    EXPECT_EQ(SCSI::LastSenseCode(), c.code) << c.name;
    EXPECT_EQ(SCSI::LastSenseQualifier(), c.qualifier) << c.name;
    if (c.fault.kind == F::kMediumError) {
      EXPECT_EQ(SCSI::LastSenseLBA(), 150u) << c.name;
    }
    // Nothing of a failed write is on the disk.
    EXPECT_EQ(FileBytes(Image("disk2.img"), 150 * 512, 64 * 512),
              std::vector<unsigned char>(64 * 512, 0))
        << c.name;
  }
  // Write protection as the medium test sees it (the last rule still holds).
  EXPECT_EQ(SCSI::IsTapeWriteProtected(2), 1);

  // Busy: the command fails as busy; a limited rule lets the drive come back.
  sim::Machine::Target(2)->ClearFaults();
  sim::Machine::Target(2)->AddFault({F::kBusy, 0, ~0ULL, 1});
  TestUnitReadySCSI tur;
  EXPECT_EQ(SCSI::Do(2, &tur), ERR_SCSI_BUSY);
  EXPECT_EQ(SCSI::Do(2, &tur), 0);
  // A power-on attention is retried once and then succeeds.
  sim::Machine::Target(2)->AddFault({F::kUnitAttention, 0, ~0ULL, 1});
  EXPECT_EQ(SCSI::Do(2, &tur), 0);
  EXPECT_EQ(SCSI::LastSenseKey(), 6);
  EXPECT_EQ(SCSI::LastSenseCode(), 0x29);
  // After a medium change the write is carried out, not just reported done.
  sim::Machine::Target(2)->MediumChanged();
  std::vector<unsigned char> data = Pattern(512, 9);
  ASSERT_EQ(SCSI::WriteSectors(2, data.data(), 7, 512, 1), 0);
  EXPECT_EQ(FileBytes(Image("disk2.img"), 7 * 512, 512), data);
  // A drive that is not ready within the time-out is reported, also after a start.
  sim::Machine::Target(2)->AddFault({F::kNotReady, 0, ~0ULL, -1});
  EXPECT_EQ(SCSI::WaitForDevice(2, 0, 0, 0), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::WaitForDevice(2, 0, 0, 1), ERR_SCSI_CHECK_CONDITION);
}

TEST_F(ScsiBusTest, BadRequestsGetClearStatusesAndWriteNothingOutsideTheImage) {
  Disk(0, 64 * 512);
  Start();
  std::vector<unsigned char> data = Pattern(4 * 512, 1);
  // An absent id.
  TestUnitReadySCSI tur;
  EXPECT_EQ(SCSI::Do(3, &tur), ERR_NO_SCSI_DEVICE);
  EXPECT_EQ(SCSI::WaitForDevice(3, 0), ERR_NO_SCSI_DEVICE);
  EXPECT_EQ(SCSI::ReadSectors(3, data.data(), 0, 512, 1), ERR_FILE_READ);
  EXPECT_EQ(SCSI::WriteSectors(3, data.data(), 0, 512, 1), ERR_FILE_WRITE);
  EXPECT_NE(SCSI::CheckDrive(3, nullptr, nullptr), 0);
  // Past the end of the medium.
  EXPECT_EQ(SCSI::WriteSectors(0, data.data(), 62, 512, 4), ERR_FILE_WRITE);
  EXPECT_EQ(SCSI::LastSenseKey(), 5);
  EXPECT_EQ(SCSI::LastSenseCode(), 0x21);
  EXPECT_EQ(SCSI::ReadSectors(0, data.data(), 64, 512, 1), ERR_FILE_READ);
  EXPECT_EQ(std::filesystem::file_size(Image("disk0.img")), 64u * 512);
  EXPECT_EQ(FileBytes(Image("disk0.img"), 62 * 512, 1024), std::vector<unsigned char>(1024, 0));
  // Zero length does nothing; a negative length or another sector size is refused.
  EXPECT_EQ(SCSI::WriteSectors(0, data.data(), 0, 512, 0), 0);
  EXPECT_EQ(SCSI::WriteSectors(0, data.data(), 0, 512, -2), ERR_FILE_WRITE);
  EXPECT_EQ(SCSI::WriteSectors(0, data.data(), 0, 2048, 1), ERR_FILE_WRITE);
  EXPECT_EQ(FileBytes(Image("disk0.img"), 0, 2048), std::vector<unsigned char>(2048, 0));
  // A tape transfer larger than one command carries.
  std::vector<unsigned char> big(1 << 20);
  EXPECT_EQ(SCSI::ReadTapeBlocks(0, big.data(), 2048), ERR_FILE_READ);
}

TEST_F(ScsiBusTest, BrokenOrMissingImagesAreClearFailures) {
  // A tape image that ends inside a record.
  {
    std::ofstream out(Image("cut.tap"), std::ios::binary);
    WriteSimhRecord(out, Pattern(512, 1));
    out.write("\0\2\0\0abc", 7);
  }
  config.scsi[4] = {Target::kTape, Image("cut.tap"), 0, "", {}};
  Start();
  std::vector<unsigned char> in(512);
  ASSERT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), 0);
  EXPECT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::LastSenseKey(), 3);
  EXPECT_EQ(SCSI::LastSenseCode(), 0x31);

  // A disk image that is a folder is refused when the machine is built.
  std::filesystem::create_directories(Image("folder.img"));
  sim::MachineConfig bad;
  bad.scsi[0] = {Target::kDisk, Image("folder.img"), 1 << 20, "", {}};
  std::string error;
  EXPECT_NE(sim::Machine::Build(bad, &error), B_OK);
  EXPECT_NE(error.find("folder.img"), std::string::npos);
  EXPECT_EQ(sim::Machine::Target(0), nullptr);
}

}  // namespace

}  // namespace scsi_bus_test
