// Drive settings, cluster operations, tape partitions and streaming, and
// optical formatting against the simulated machine's targets.
#include "sim/machine/tests/TapePosition.h"
#include "tests/support/ScsiBus.h"

namespace scsi_drive_operations_test {

namespace {

using namespace scsibus;

TEST_F(ScsiBusTest, ResetDeviceAppliesTheDriveAndModelSettings) {
  // Reallocation off and a queue algorithm modifier: both are set right.
  auto plain = ModelDisk(0, 0, "MORVU", "IMAGE DISK");
  plain->SetModePage({0x01, 8, 0x00, 5, 0, 0, 0, 0, 0, 0});
  plain->SetModePage({0x0A, 4, 0, 0x13, 0, 0});
  auto ibm = ModelDisk(1, 0, "IC35L0", "AVVA07");
  // A DVD-RAM drive with write verify off while the switch wants it on.
  auto hitachi = ModelDisk(2, 5, "HITACHI", "DVD-RAM GF-2050");
  hitachi->SetModePage({0x20, 10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Start();

  unsigned type = 9;
  int tags = 1;
  ASSERT_EQ(SCSI::ResetDevice(0, &type, &tags), 0);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(plain->ModePage(0x01)[2], 0xC0);
  EXPECT_EQ(plain->ModePage(0x01)[3], 5);  // the rest of the page as it was
  EXPECT_EQ(plain->ModePage(0x0A)[3], 0x03);
  EXPECT_TRUE(plain->LastSelectSaved());

  tags = 1;
  ASSERT_EQ(SCSI::ResetDevice(1, &type, &tags), 0);
  EXPECT_EQ(tags, 0);

  ASSERT_EQ(SCSI::ResetDevice(2, &type, &tags), 0);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(hitachi->ModePage(0x20)[2] & 1, 1);
  EXPECT_EQ(hitachi->ModePage(0x01)[2], 0xC0);  // not a disk: left alone

  // A drive whose page is longer than the recorder's refuses the page it
  // gets back: the caller is told, and the disk is not taken into use.
  auto refusing = ModelDisk(3, 0, "MORVU", "IMAGE DISK");
  refusing->SetModePage({0x01, 10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(SCSI::ResetDevice(3, &type, &tags), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::CheckDrive(3, nullptr, nullptr), ERR_SCSI_CHECK_CONDITION);
}

TEST_F(ScsiBusTest, DeviceObjectsTellTheirKindAndEjectTheirMedium) {
  Disk(0, 1 << 20);
  config.scsi[4] = {Target::kTape, Image("t.tap"), 0, "", {}};
  ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("rom.iso"), 2048 * 16));
  config.scsi[5] = {Target::kOptical, Image("rom.iso"), 0, "dvd-rom", {}};
  ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("ram.img"), 2048 * 16));
  config.scsi[6] = {Target::kOptical, Image("ram.img"), 0, "dvd-ram", {}};
  auto rev = ModelDisk(8, 5, "Iomega", "RRD");
  Start();
  struct Case {
    unsigned id;
    char const* kind;
    int removable;
  };
  for (Case c : {Case{0, "DISK", 0}, Case{4, "TAPE", 1}, Case{5, "DVD ", 1}, Case{8, "REV ", 0}}) {
    ASSERT_NE(SCSI::Device(c.id), nullptr) << c.id;
    EXPECT_STREQ(SCSI::Device(c.id)->DeviceString(), c.kind) << c.id;
    EXPECT_EQ(SCSI::Device(c.id)->RemovableFlag(), c.removable) << c.id;
  }
  SCSIDevice* drive = SCSI::Device(5);
  EXPECT_EQ(drive->GetMediaType(), 0x40);
  // A drive for DVD-RAM only has nothing else to tell, and is not asked.
  unsigned const issued = SCSI::GetCounters().doIssue;
  EXPECT_EQ(SCSI::Device(6)->GetMediaType(), -1);
  EXPECT_EQ(SCSI::Device(6)->GetDVDBookType(), -1);
  EXPECT_EQ(SCSI::GetCounters().doIssue, issued);

  // A locked medium stays in; unlocked it comes out and the drive is empty.
  ASSERT_EQ(SCSI::LockDisk(5, nullptr, 0), 0);
  EXPECT_EQ(drive->Eject(0), ERR_SCSI_CHECK_CONDITION);
  EXPECT_FALSE(drive->IsEmpty());
  ASSERT_EQ(SCSI::UnlockDisk(5, -1), 0);
  ASSERT_EQ(drive->Eject(0), 0);
  EXPECT_TRUE(drive->IsEmpty());
  EXPECT_EQ(drive->GetMediaType(), -1);
  EXPECT_EQ(SCSI::WaitForDevice(5, 0), ERR_WAITING_FOR_MEDIA);

  // Texts are cut at their fields.
  drive->Vendor("ABCDEFGHIJKL");
  EXPECT_STREQ(drive->Vendor(), "ABCDEFGHI");
  drive->Product("0123456789abcdefghijkl");
  EXPECT_STREQ(drive->Product(), "0123456789abcdefghi");
}

TEST_F(ScsiBusTest, CheckDriveTakesTheSectorSizesOfEachKindOfDrive) {
  struct Case {
    int type;
    unsigned length;
    int status;
  };
  Case const cases[] = {
      {0, 512, 0}, {0, 2048, ERR_SECTOR_SIZE}, {5, 2048, 0}, {7, 2048, 0}, {5, 512, 0}};
  for (auto const& c : cases) {
    SCSI::Quit();
    sim::Machine::Teardown();
    for (auto const& path : own) platform::DeviceRegistry::Get().Unregister(path);
    own.clear();
    sim::ScsiTarget::Identity identity;
    identity.type = c.type;
    std::string const image = Image("sized.img");
    ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 64 * 2048));
    Put(2, std::make_shared<sim::DiskTarget>(identity, image, c.length));
    Start();
    unsigned long blocks = 0;
    unsigned short size = 0;
    int type = -1;
    EXPECT_EQ(SCSI::CheckDrive(2, &blocks, &size, &type), c.status) << c.type << " " << c.length;
    EXPECT_EQ(type, c.type);
    if (c.status == 0) {
      EXPECT_EQ(size, c.length);
      EXPECT_EQ(blocks, 64u * 2048 / c.length);
    }
  }
}

TEST_F(ScsiBusTest, ZeroClustersClearsWholeClustersAndReportsAFailedWrite) {
  Disk(0, 4 << 20, {{sim::ScsiFault::kMediumError, 64 + 40 * 8, 64 + 40 * 8, -1}});
  Start();
  ASSERT_EQ(SCSI::SetDriveParameters(0, 4096, 512, 64, 0, 1), 0);
  std::vector<unsigned char> data = Pattern(40 * 4096, 1);
  ASSERT_EQ(SCSI::WriteSectors(0, data.data(), 64, 512, 40 * 8), 0);
  // More clusters than one driver request names.
  std::vector<ClusterID> clusters;
  for (unsigned long c = 2; c < 38; ++c) clusters.emplace_back(0, c);
  ASSERT_EQ(SCSI::ZeroClusters(clusters.data(), static_cast<int>(clusters.size())), 0);
  EXPECT_EQ(FileBytes(Image("disk0.img"), (64 + 2 * 8) * 512, 36 * 4096),
            std::vector<unsigned char>(36 * 4096, 0));
  // The clusters around them keep their data.
  EXPECT_EQ(FileBytes(Image("disk0.img"), (64 + 8) * 512, 4096),
            std::vector<unsigned char>(data.begin() + 4096, data.begin() + 8192));
  EXPECT_EQ(FileBytes(Image("disk0.img"), (64 + 38 * 8) * 512, 4096),
            std::vector<unsigned char>(data.begin() + 38 * 4096, data.begin() + 39 * 4096));

  ClusterID bad[2] = {ClusterID(0, 39), ClusterID(0, 40)};
  EXPECT_EQ(SCSI::ZeroClusters(bad, 2), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::LastSenseID(), 255);
  EXPECT_EQ(SCSI::LastSenseKey(), 3);
  // A disk without a cluster geometry cannot be cleared.
  ClusterID other[1] = {ClusterID(1, 0)};
  EXPECT_EQ(SCSI::ZeroClusters(other, 1), ERR_FILE_WRITE);
}

TEST_F(ScsiBusTest, ConfigureRAIDSetsTheModeOfAController) {
  auto raid = ModelDisk(0, 0, "MORVU", "RAID");
  raid->MakeRaidController();
  Disk(1, 1 << 20);
  Start();
  struct Case {
    int mode;
    unsigned char code;
  };
  for (Case c : {Case{0, 0xF5}, Case{1, 0xF3}, Case{2, 0xF4}, Case{4, 0xF2}}) {
    int out = 7;
    ASSERT_EQ(SCSI::ConfigureRAID(0, c.mode, &out), 0) << c.mode;
    EXPECT_EQ(raid->RaidCode(), c.code) << c.mode;
    EXPECT_EQ(out, 0);
  }
  // Mode 3 reads the pages and sends nothing.
  ASSERT_EQ(SCSI::ConfigureRAID(0, 3, nullptr), 0);
  EXPECT_EQ(raid->RaidCode(), 0xF2);
  // A plain disk has no controller pages.
  EXPECT_EQ(SCSI::ConfigureRAID(1, 1, nullptr), ERR_SCSI_CHECK_CONDITION);
}

TEST_F(ScsiBusTest, TapesArePartitionedAndReportWhatIsLeft) {
  config.scsi[4] = {Target::kTape, Image("p.tap"), 64 << 20, "", {}};
  sim::ScsiTarget::Identity conner;
  conner.type = 1;
  conner.vendor = "CONNER";
  conner.product = "CTT8000-S";
  Put(5, std::make_shared<sim::TapeTarget>(conner, Image("c.tap")));
  Start();
  ASSERT_EQ(SCSI::LockTape(4, 0), 0);
  std::vector<unsigned char> block = Pattern(4 * 512, 2);
  ASSERT_EQ(SCSI::WriteTapeBlocks(4, block.data(), 4), 0);
  EXPECT_EQ(SCSI::IsTapePartitionable(4), 1);
  EXPECT_EQ(SCSI::IsTapePartitioned(4), 0);

  long left = 0;
  ASSERT_EQ(SCSI::GetTapeKBytesLeft(4, &left, 0), 0);
  EXPECT_EQ(left, 63);  // megabytes, as the capacity log page counts

  // 1025 KB asks for 2 MB; partitioning starts the tape afresh.
  ASSERT_EQ(SCSI::CreateTapePartition(4, 1025), 0);
  EXPECT_EQ(SCSI::IsTapePartitioned(4), 1);
  int size = 0;
  ASSERT_EQ(SCSI::GetTapePartitionSize(4, &size), 0);
  EXPECT_EQ(size, 2048);
  EXPECT_TRUE(ReadSimh(Image("p.tap")).lengths.empty());

  ASSERT_EQ(SCSI::LocateTape(4, 0, 1, 1, 0), 0);
  ASSERT_EQ(SCSI::WriteTapeBlocks(4, block.data(), 2), 0);
  ASSERT_EQ(SCSI::WriteFilemark(4, 1), 0);
  EXPECT_TRUE(TapeAt(4, 1, 3));
  ASSERT_EQ(SCSI::GetTapeKBytesLeft(4, &left, 1), 0);
  EXPECT_EQ(left, 1);
  ASSERT_EQ(SCSI::GetTapeKBytesLeft(4, &left, 0), 0);
  EXPECT_EQ(left, 62);

  // Partition 1 is its own SIMH image beside the first.
  TapeImage second = ReadSimh(sim::TapeTarget::PartitionPath(Image("p.tap")));
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.lengths, (std::vector<long>{512, 512, -1}));
  EXPECT_TRUE(std::equal(second.records[1].begin(), second.records[1].end(), block.begin() + 512));
  EXPECT_TRUE(ReadSimh(Image("p.tap")).lengths.empty());

  // Back in partition 0, past the recorded data: end of data, unless the
  // tape stands exactly there.
  ASSERT_EQ(SCSI::LocateTape(4, 0, 1, 0, 0), 0);
  ASSERT_EQ(SCSI::WriteTapeBlocks(4, block.data(), 1), 0);
  EXPECT_EQ(SCSI::LocateTape(4, 5, 0, 0, 0), ERR_END_OF_FILE);
  EXPECT_EQ(SCSI::LocateTape(4, 1, 0, 0, 0), 0);  // the end of the data itself

  // A drive that cannot tell: -1 without a command.
  unsigned const issued = SCSI::GetCounters().doIssue;
  EXPECT_EQ(SCSI::GetTapeKBytesLeft(5, &left, 0), ERR_UNKNOWN);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(SCSI::GetCounters().doIssue, issued);
  EXPECT_EQ(SCSI::GetTapeKBytesLeft(3, &left, 0), ERR_UNKNOWN);  // no device
}

TEST_F(ScsiBusTest, ClustersAreBackedUpToTapeAndRestored) {
  Disk(0, 4 << 20, {{sim::ScsiFault::kMediumError, 64 + 9 * 8, 64 + 9 * 8, -1}});
  Disk(1, 4 << 20);
  config.scsi[4] = {Target::kTape, Image("b.tap"), 0, "", {}};
  Start();
  ASSERT_EQ(SCSI::SetDriveParameters(0, 4096, 512, 64, 0, 1), 0);
  ASSERT_EQ(SCSI::SetDriveParameters(1, 4096, 512, 64, 0, 1), 0);
  std::vector<unsigned char> data = Pattern(8 * 4096, 4);
  ASSERT_EQ(SCSI::WriteSectors(0, data.data(), 64, 512, 64), 0);
  ASSERT_EQ(SCSI::LockTape(4, 0), 0);

  ClusterID saved[3] = {ClusterID(0, 5), ClusterID(0, 1), ClusterID(0, 6)};
  int done = -1;
  ASSERT_EQ(SCSI::BackupClusters(4, saved, 3, &done), 0);
  EXPECT_EQ(done, 3);
  ASSERT_EQ(SCSI::WriteFilemark(4, 1), 0);
  // A part of a cluster: bit 15 and the sector count.
  ASSERT_EQ(SCSI::BackupClusters(4, saved, 0x8000 | 2, &done), 0);
  EXPECT_EQ(done, 1);
  TapeImage tape = ReadSimh(Image("b.tap"));
  ASSERT_TRUE(tape.ok);
  ASSERT_EQ(tape.lengths.size(), 3u * 8 + 1 + 2);
  EXPECT_EQ(tape.lengths[24], -1);
  EXPECT_TRUE(std::equal(tape.records[8].begin(), tape.records[8].end(), data.begin() + 4096));

  // Restoring five clusters from a tape holding three: the mark ends it.
  ASSERT_EQ(SCSI::RewindTape(4, 0), 0);
  ClusterID restored[5] = {ClusterID(1, 0), ClusterID(1, 1), ClusterID(1, 2), ClusterID(1, 3),
                           ClusterID(1, 4)};
  ASSERT_EQ(SCSI::RestoreClusters(4, restored, 5, &done), 0);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(FileBytes(Image("disk1.img"), 64 * 512, 4096),
            std::vector<unsigned char>(data.begin() + 5 * 4096, data.begin() + 6 * 4096));
  EXPECT_EQ(FileBytes(Image("disk1.img"), (64 + 16) * 512, 4096),
            std::vector<unsigned char>(data.begin() + 6 * 4096, data.begin() + 7 * 4096));
  // A short record before blank tape ends it as well, with nothing written.
  ASSERT_EQ(SCSI::RestoreClusters(4, restored, 1, &done), 0);
  EXPECT_EQ(done, 0);

  // A disk that fails mid-way: the sense names both the tape and the disk.
  ClusterID failing[3] = {ClusterID(0, 2), ClusterID(0, 9), ClusterID(0, 3)};
  EXPECT_EQ(SCSI::BackupClusters(4, failing, 3, &done), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(SCSI::LastSenseID(), 0x10 | 0x01);
  EXPECT_EQ(SCSI::LastSenseKey(), 3);
}

// The archive device choosers scan the bus again while the audio disk
// stays mounted: its clusters still stream to the tape.
TEST_F(ScsiBusTest, ClustersStillGoToTapeAfterTheBusIsScannedAgain) {
  Disk(0, 4 << 20);
  config.scsi[4] = {Target::kTape, Image("b.tap"), 0, "", {}};
  Start();
  ASSERT_EQ(SCSI::SetDriveParameters(0, 4096, 512, 64, 0, 1), 0);
  std::vector<unsigned char> data = Pattern(8 * 4096, 4);
  ASSERT_EQ(SCSI::WriteSectors(0, data.data(), 64, 512, 64), 0);
  SCSI::Scan();
  ASSERT_NE(SCSI::Device(0), nullptr);
  ASSERT_EQ(SCSI::LockTape(4, 0), 0);
  ClusterID saved[2] = {ClusterID(0, 1), ClusterID(0, 0)};
  int done = -1;
  ASSERT_EQ(SCSI::BackupClusters(4, saved, 2, &done), 0);
  EXPECT_EQ(done, 2);
  TapeImage tape = ReadSimh(Image("b.tap"));
  ASSERT_TRUE(tape.ok);
  ASSERT_EQ(tape.lengths.size(), 16u);
  EXPECT_TRUE(std::equal(tape.records[0].begin(), tape.records[0].end(), data.begin() + 4096));
  EXPECT_TRUE(std::equal(tape.records[8].begin(), tape.records[8].end(), data.begin()));
}

TEST_F(ScsiBusTest, RewritableDiscsAreFormattedWithTheirLists) {
  struct Case {
    char const* profile;
    bool bd, quick;
    std::vector<unsigned char> list;  // CDB byte 1, then the 12 bytes sent
    unsigned long blocks;
  };
  Case const cases[] = {
      {"dvd-ram", false, false, {0x19, 0, 0xA0, 0, 8, 0, 0x22, 0x21, 0x20, 0, 0, 0x08, 0}, 2236704},
      {"dvd-ram", false, true, {0x11, 0, 0x82, 0, 8, 0, 0x22, 0x21, 0x20, 0, 0, 0x08, 0}, 2236704},
      {"bd-re", true, true, {0x11, 0, 0x82, 0, 8, 0, 0xB4, 0x74, 0, 0xC2, 0, 0x30, 0}, 11826176},
      {"bd-re", true, false, {0x11, 0, 0x80, 0, 8, 0, 0xB4, 0x74, 0, 0, 0, 0x08, 0}, 11826176},
  };
  for (auto const& c : cases) {
    SCSI::Quit();
    config.scsi.clear();
    std::string const image = Image((std::string(c.profile) + ".img").c_str());
    ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 2048 * 16));
    config.scsi[5] = {Target::kOptical, image, 0, c.profile, {}};
    Start();
    std::vector<unsigned char> old = Pattern(2048, 1);
    ASSERT_EQ(SCSI::WriteSectors(5, old.data(), 3, 2048, 1), 0);
    SCSICommand* format = c.bd ? static_cast<SCSICommand*>(new FormatBDRESCSI(c.quick))
                               : new FormatDVDRAMSCSI(c.quick);
    EXPECT_EQ(format->Timeout(), 45);
    ASSERT_EQ(SCSI::Do(5, format), 0) << c.profile << c.quick;
    delete format;
    auto optical = std::static_pointer_cast<sim::OpticalTarget>(sim::Machine::Target(5));
    EXPECT_EQ(optical->LastFormat(), c.list) << c.profile << c.quick;
    unsigned long blocks = 0, length = 0;
    ASSERT_EQ(SCSI::GetDriveSize(5, &blocks, &length), 0);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(FileBytes(image, 3 * 2048, 2048), std::vector<unsigned char>(2048, 0));
  }
  // A disc that cannot be formatted says so; nothing is changed.
  SCSI::Quit();
  config.scsi.clear();
  ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("r.iso"), 2048 * 16));
  config.scsi[5] = {Target::kOptical, Image("r.iso"), 0, "dvd-r", {}};
  Start();
  FormatDVDRAMSCSI format(1);
  EXPECT_EQ(SCSI::Do(5, &format), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::LastSenseKey(), 5);
  EXPECT_EQ(SCSI::LastSenseCode(), 0x30);
  EXPECT_EQ(std::filesystem::file_size(Image("r.iso")), 2048u * 16);
}

}  // namespace

namespace {

using namespace scsibus;

unsigned long Word(std::vector<unsigned char> const& v, size_t at) {
  return (static_cast<unsigned long>(v[at]) << 24) | (v[at + 1] << 16) | (v[at + 2] << 8) |
         v[at + 3];
}

TEST_F(ScsiBusTest, BurnRatesAreLimitedToWhatTheDriveReports) {
  ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("r.iso"), 2048 * 16));
  config.scsi[5] = {Target::kOptical, Image("r.iso"), 0, "dvd-r", {}};
  Start();
  auto drive = std::static_pointer_cast<sim::OpticalTarget>(sim::Machine::Target(5));
  unsigned long const speed = sim::OpticalTarget::kWriteSpeed;
  int rate = 0;
  ASSERT_EQ(SCSI::GetDVDBurnRate(5, &rate), 0);
  EXPECT_EQ(static_cast<unsigned long>(rate), speed);
  struct Case {
    unsigned asked;
    unsigned long sent;
  };
  for (Case c : {Case{0, speed}, Case{9999, speed}, Case{2000, 2000}}) {
    ASSERT_EQ(SCSI::SetDVDBurnRate(5, c.asked), 0) << c.asked;
    std::vector<unsigned char> const d = drive->LastStreaming();
    ASSERT_EQ(d.size(), 28u);
    EXPECT_EQ(Word(d, 20), c.sent) << c.asked;  // write size per
    EXPECT_EQ(Word(d, 24), 1000u);              // ... 1000 ms
    EXPECT_EQ(Word(d, 8), 16u);                 // the end LBA the drive reported
  }
  ASSERT_EQ(SCSI::SetCDBurnRate(5, 1765), 0);
  EXPECT_EQ(drive->LastCDSpeed(), (std::pair<unsigned, unsigned>{1765, 1765}));
  // Nothing at the id: the reading fails, its output says 0.
  EXPECT_NE(SCSI::GetDVDBurnRate(3, &rate), 0);
  EXPECT_EQ(rate, 0);
}

TEST_F(ScsiBusTest, WriteProtectionAndTapeStatusAsTheDrivesReportThem) {
  using F = sim::ScsiFault;
  char const* const profiles[] = {"dvd-ram-hitachi", "dvd-ram-hlds", "bd-re"};
  for (char const* profile : profiles) {
    SCSI::Quit();
    config.scsi.clear();
    ASSERT_TRUE(sim::DiskTarget::CreateImage(Image("w.img"), 2048 * 16));
    config.scsi[5] = {Target::kOptical, Image("w.img"), 0, profile, {}};
    config.scsi[4] = {Target::kTape, Image("w.tap"), 0, "", {}};
    Start();
    EXPECT_EQ(SCSI::IsTapeWriteProtected(5), 0) << profile;
    sim::Machine::Target(5)->AddFault({F::kWriteProtect, 0, ~0ULL, -1});
    EXPECT_NE(SCSI::IsTapeWriteProtected(5), 0) << profile;
  }
  EXPECT_EQ(SCSI::IsTapeWriteProtected(4), 0);
  sim::Machine::Target(4)->AddFault({F::kWriteProtect, 0, ~0ULL, -1});
  EXPECT_NE(SCSI::IsTapeWriteProtected(4), 0);
  EXPECT_EQ(SCSI::IsTapeWriteProtected(3), 0);  // no drive: not protected

  struct Case {
    F fault;
    int status;
  };
  EXPECT_EQ(SCSI::TapeStatus(4), 2);
  for (Case c : {Case{{F::kNotReady, 0, ~0ULL, 2}, 1}, Case{{F::kBusy, 0, ~0ULL, 1}, 3},
                 Case{{F::kUnitAttention, 0, ~0ULL, 2}, 4}}) {
    sim::Machine::Target(4)->ClearFaults();
    sim::Machine::Target(4)->AddFault(c.fault);
    EXPECT_EQ(SCSI::TapeStatus(4), c.status) << c.fault.kind;
  }
  EXPECT_EQ(SCSI::TapeStatus(3), 4);  // nothing there
}

}  // namespace

namespace {

using namespace scsibus;

TEST_F(ScsiBusTest, AnUnreadableTapeBlockIsReportedNotReplacedByTheNext) {
  {
    std::ofstream out(Image("r.tap"), std::ios::binary);
    for (int i = 0; i < 3; ++i) WriteSimhRecord(out, Pattern(512, i));
  }
  config.scsi[4] = {
      Target::kTape, Image("r.tap"), 0, "", {{sim::ScsiFault::kMediumError, 1, 1, 1}}};
  Start();
  std::vector<unsigned char> in(512);
  ASSERT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), 0);
  EXPECT_EQ(in, Pattern(512, 0));
  std::fill(in.begin(), in.end(), 0xEE);
  EXPECT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::LastSenseKey(), 3);
  EXPECT_EQ(SCSI::LastSenseCode(), 0x11);
  EXPECT_EQ(in, std::vector<unsigned char>(512, 0xEE));
  // The tape stands after the bad block: the next read is the third block.
  ASSERT_EQ(SCSI::ReadTapeBlocks(4, in.data(), 1), 0);
  EXPECT_EQ(in, Pattern(512, 2));
}

}  // namespace

}  // namespace scsi_drive_operations_test
