// Recognition of images made by the real tools (genisoimage, xorriso,
// mkudffs, mkfs.vfat) through the SCSI layer and through an open device
// descriptor, and of images that are damaged, cut short or no medium at all.
#include <random>

#include "Drivers/storage/Storage.h"
#include "OpticalFixture.h"
#include "tests/support/scsi/ImageTarget.h"

namespace media_recognition_test {
using optical::Medium;
using optical::OpticalTest;
using optical::Put16;
using optical::Put32;
using optical::ReadFile;
using optical::Resum;
using optical::Seal;

namespace {

// Images reach the readers by two routes: NameOf goes through a device descriptor, while Insert
// followed by GetFileSystemType or IsUDF goes through the SCSI layer. Some tests use both routes,
// since the answers can differ for the same disc.
class RecognitionTest : public OpticalTest {
 protected:
  // Puts an image on the bus as an optical drive (2048-byte blocks) or a
  // disk (512).
  void Insert(unsigned id, std::string const& image, bool optical) {
    sim::ImageTarget::Options options;
    options.deviceType = optical ? SCSIDevice::kOptical : SCSIDevice::kDirectAccess;
    options.blockLength = optical ? 2048 : 512;
    options.product = optical ? "DVD-RAM LF-D200" : "IMAGE DISK";
    SCSI::InstallDevice(id, new sim::ImageTarget(id, image, options));
  }
  // Needs a drive inserted at id, with sectorSize equal to its block length. The volume object is
  // local, so its findings are copied to the fields below. The size check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  bool IsUDF(unsigned id, unsigned short sectorSize) {
    unsigned long blocks = 0, length = 0;
    EXPECT_EQ(SCSI::GetDriveSize(id, &blocks, &length), 0);
    UDFVol volume(nullptr, sectorSize, blocks);
    bool const udf = volume.IsMediaUDF(static_cast<int>(id));
    nsrVersion = volume.NSRVersion();
    extentCount = volume.ExtentCount();
    if (extentCount > 0) firstExtent = volume.ExtentAt(0);
    return udf;
  }
  int nsrVersion = 0;
  int extentCount = 0;
  // Written only when the last IsUDF call found an extent; otherwise it keeps an older value, so
  // check extentCount first.
  UDFVol::Extent firstExtent{};
};

// ---- real images --------------------------------------------------------------------------------

TEST_F(RecognitionTest, VolumeNamesOfRealImagesThroughADescriptor) {
  EXPECT_EQ(NameOf(GenIso("MY_DISC_2006_A")), "MY_DISC_200");  // 11 characters kept
  EXPECT_EQ(NameOf(Xorriso("TAKES")), "TAKES");                // trailing blanks dropped
  EXPECT_EQ(NameOf(GenIso("BRIDGE", true)), "BRIDGE");         // ISO 9660 before UDF

  // The cut to 11 characters applies to UDF names too: "SESSION_" is 8 and "202" fills the rest.
  EXPECT_EQ(NameOf(MkUdf("SESSION_2026_LONG")), "SESSION_202");
  EXPECT_TRUE(log->Has("--Reading the Main Volume Descriptor Sequence.\n"));
  EXPECT_TRUE(log->Has("Found first LVD.\n"));
  EXPECT_TRUE(log->Has("Found first PVD.\n"));
  EXPECT_TRUE(log->Has("Found first PD.\n"));
  EXPECT_TRUE(log->Has("terminated by a Terminating Descriptor.\n"));
  EXPECT_TRUE(log->Has("True UDF 1.5 volume named: SESSION_202"));
  EXPECT_FALSE(log->Has("VSD Error"));  // mkudffs's tags and CRCs all check
  // A 16-bit identifier: A, B and a character beyond Latin-1.
  EXPECT_EQ(NameOf(MkUdf("AB\xC4\x80")), "AB.");

  EXPECT_EQ(NameOf(MkFat("EXPORTDISK"), 512), "EXPORTDISK");
  EXPECT_EQ(NameOf(MkFat("EXPORT"), 2048), "EXPORT");  // sector 0 in any sector size
}

TEST_F(RecognitionTest, RealImagesThroughTheSCSILayer) {
  // UDF on an optical drive: kind 4.
  Insert(8, MkUdf("DVDUDF"), true);
  char label[64] = "junk";
  EXPECT_EQ(fs->GetFileSystemType(8, label), FileSystem::kUDF);
  EXPECT_TRUE(log->Has("Drive 8 is a UDF_VOLUME\n"));
  EXPECT_TRUE(log->Has("--Verifying the Volume Recognition Sequence.\n"));
  EXPECT_TRUE(log->Has("  VRS 0 (sector 16):  No ISO 9660 descriptors found.\n")) << log->Text();
  EXPECT_TRUE(log->Has("  VRS 0            : Beginning Extended Area descriptor found.\n"));
  EXPECT_TRUE(log->Has("  VRS 1 (sector 17): NSR03 descriptor found.\n"));
  EXPECT_TRUE(log->Has("VRS sequence was terminated.\n"));
  // Oddities in the sequence are logged with a leading "**", so this one check covers all of them.
  EXPECT_FALSE(log->Has("**"));
  fs->ResetVolume(8);
  EXPECT_EQ(FileSystem::VolFileSysType(8), FileSystem::kUDF);

  // The recognition sequence of a UDF hard-disk image in 512-byte sectors:
  // each descriptor spans four sectors.
  Insert(2, MkUdf("HDUDF", true, "20000"), false);
  log->Clear();
  // The sequence starts at byte 32768, which is sector 64 here and sector 16 on a disc with
  // 2048-byte sectors. A descriptor takes 2048 bytes, or 4 of these sectors, so the second is at
  // 68 and three of them make an extent of 12.
  EXPECT_TRUE(IsUDF(2, 512));
  EXPECT_EQ(nsrVersion, 3);
  EXPECT_TRUE(log->Has("  VRS 1 (sector 68): NSR03 descriptor found.\n")) << log->Text();
  ASSERT_EQ(extentCount, 1);
  EXPECT_EQ(firstExtent.first, 64u);
  EXPECT_EQ(firstExtent.length, 12u);  // BEA01, NSR03, TEA01
  EXPECT_STREQ(firstExtent.name, "Volume Recognition Sequence");

  // An ISO 9660 disc is no UDF medium, and no other kind either.
  Insert(8, GenIso("PLAIN"), true);
  log->Clear();
  EXPECT_EQ(fs->GetFileSystemType(8, label), FileSystem::kNoMedium);
  EXPECT_TRUE(log->Has("  VRS 0 (sector 16): ISO 9660 Primary Volume Descriptor\n"));
  EXPECT_TRUE(log->Has("  VRS 1 (sector 17): ISO 9660 Volume Descriptor Set Terminator\n"));
  // The count is logged at the first sector that holds no ISO 9660 descriptor: 16 and 17 do, 18
  // ends the run. "However" would introduce the complaint about a missing terminator.
  EXPECT_TRUE(log->Has("  VRS 2 (sector 18):  2 ISO 9660 descriptors found.\n")) << log->Text();
  EXPECT_FALSE(log->Has("However"));
  EXPECT_FALSE(log->Has("UDF_VOLUME"));

  // The ISO 9660 / UDF bridge disc of genisoimage is UDF.
  Insert(8, GenIso("BRIDGE", true), true);
  log->Clear();
  // The two routes differ for this disc: its name comes from the ISO 9660 part, but its kind from
  // the extended area that follows the two ISO descriptors.
  EXPECT_EQ(fs->GetFileSystemType(8, label), FileSystem::kUDF);
  EXPECT_TRUE(log->Has("  VRS 2            : Beginning Extended Area descriptor found.\n"));
  EXPECT_TRUE(log->Has("NSR02 descriptor found.\n"));

  // A FAT32 disk of mkfs.vfat: its boot sector decides, with its label.
  Insert(3, MkFat("EXPORTDISK"), false);
  log->Clear();
  EXPECT_EQ(fs->GetFileSystemType(3, label), FileSystem::kFAT32);
  EXPECT_STREQ(label, "EXPORTDISK");
  // The boot sector is looked at before the recognition sequence, so for a FAT disk the walk never
  // starts.
  EXPECT_FALSE(log->Has("Verifying"));
}

TEST_F(RecognitionTest, HostConnectedDriveIsNamedThroughTheATAPIDriver) {
  std::string const path = "/dev/disk/ide/atapi/0/master/0/raw";
  auto drive = Register(path);
  drive->bytes = ReadFile(MkUdf("HOSTDVD"));
  drive->geometry.bytes_per_sector = 2048;
  drive->geometry.device_type = B_CD;
  drive->geometry.removable = true;
  int const fd = dev_open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The call returns 0 whether or not it finds a name, so only a changed buffer shows success. The
  // marker text is put back before a later check that expects no name.
  char name[32] = "<unchanged>";
  EXPECT_EQ(FileSystem::GetHostConnectedDVDVolName(name), 0);
  EXPECT_STREQ(name, "<unchanged>");  // no driver recorded yet
  EXPECT_EQ(drive->reads, 0);

  // The descriptor is kept in static state, beyond this call and this test. It is set to -1 at the
  // end, before fd is closed, so that nothing later reads through a closed descriptor.
  Storage::SetATAPIDriver(fd);
  EXPECT_EQ(FileSystem::GetHostConnectedDVDVolName(name), 0);
  EXPECT_STREQ(name, "HOSTDVD");

  // A drive that is not a CD/DVD drive is not read.
  drive->geometry.device_type = B_DISK;
  // The successful read above raised the counter; from zero, it shows that the device type is
  // checked before any read.
  drive->reads = 0;
  std::strcpy(name, "<unchanged>");
  EXPECT_EQ(FileSystem::GetHostConnectedDVDVolName(name), 0);
  EXPECT_STREQ(name, "<unchanged>");
  EXPECT_EQ(drive->reads, 0);

  // A plain file answers no geometry.
  Storage::SetATAPIDriver(Open(GenIso("ISO")));
  EXPECT_EQ(FileSystem::GetHostConnectedDVDVolName(name), 0);
  EXPECT_STREQ(name, "<unchanged>");
  Storage::SetATAPIDriver(-1);
  dev_close(fd);
}

// ---- media that are not recognised --------------------------------------------------------------

TEST_F(RecognitionTest, UnknownAndDamagedMediaLeaveTheNameAlone) {
  std::vector<unsigned char> const udf = ReadFile(MkUdf("GOODNAME"));
  ASSERT_EQ(NameOf(udf), "GOODNAME");
  // The anchor descriptor lies at sector 256, which is byte 524288 with 2048-byte sectors.
  size_t const anchor = 256 * 2048;

  // A fixed seed makes the noise the same in every run, so a failure can be repeated.
  std::mt19937 random(20261215);
  std::vector<unsigned char> noise(1 << 20);
  for (unsigned char& b : noise) b = static_cast<unsigned char>(random());
  noise[0] = 0;  // not a FAT boot jump by chance

  struct Row {
    char const* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<Row> rows;
  rows.push_back({"zeros", std::vector<unsigned char>(1 << 20, 0)});
  rows.push_back({"random bytes", noise});
  rows.push_back({"empty file", {}});
  // 20000 bytes end before the recognition area at 32768. The next row keeps that area, but only
  // the first 100 bytes of the anchor sector.
  rows.push_back({"cut before the recognition area", {udf.begin(), udf.begin() + 20000}});
  rows.push_back({"cut before the anchor", {udf.begin(), udf.begin() + anchor + 100}});
  {
    std::vector<unsigned char> b = udf;
    // Byte 4 of a descriptor tag is its checksum, so the contents stay right and only the checksum
    // is wrong.
    b[anchor + 4] ^= 0x01;
    rows.push_back({"bad anchor checksum", b});
  }
  {
    std::vector<unsigned char> b = udf;
    // Byte 40 lies behind the 16-byte tag. The tag checksum still agrees, and only the CRC over
    // the descriptor's body can notice the change.
    b[anchor + 40] ^= 0x01;
    rows.push_back({"bad anchor CRC", b});
  }
  {
    std::vector<unsigned char> b = udf;
    Put16(b.data() + anchor, kTagPVD);
    // The tag checksum is computed again after the kind is changed; without this the row would
    // fail on the checksum and never test the kind.
    Resum(b.data() + anchor);
    rows.push_back({"anchor of the wrong kind", b});
  }
  {
    std::vector<unsigned char> b = noise;
    // The identifier starts at the second byte of the descriptor, after its type byte. The noise
    // at sector 256 gives no valid anchor, so a recognition mark alone yields no name.
    b[32768 + 1] = 'B', b[32769 + 1] = 'E', b[32770 + 1] = 'A', b[32771 + 1] = '0',
              b[32772 + 1] = '1';
    rows.push_back({"recognition area over noise", b});
  }
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(NameOf(row.bytes), "<unchanged>");
  }
  // The log is not cleared in this test, so the one entry comes from the sound image checked at
  // the start.
  EXPECT_EQ(log->Count("True UDF"), 1);  // only the sound image got that far
}

TEST_F(RecognitionTest, DamagedLogicalVolumeDescriptorIsLoggedAndGivesNoName) {
  std::vector<unsigned char> const udf = ReadFile(MkUdf("GOODNAME"));
  // Find the logical volume descriptor of the main sequence.
  unsigned char const* a = udf.data() + 256 * 2048;
  // The anchor says where the main sequence starts; the scan covers 16 sectors from there and
  // keeps the last match. Sector 0 cannot hold the descriptor, so 0 serves as "not found".
  size_t const main = UDFRead32(a + kAVDPMainLocation);
  size_t lvd = 0;
  for (size_t s = main; s < main + 16; ++s)
    if (UDFRead16(udf.data() + s * 2048) == kTagLVD) lvd = s;
  ASSERT_NE(lvd, 0u);

  struct Row {
    char const* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one spoils a
    // single property, so that the logged error code belongs to it.
    void (*spoil)(unsigned char*);
    char const* logged;
  };
  Row const rows[] = {
      {"bad checksum", [](unsigned char* d) { d[4] ^= 0xFF; }, "VSD Error Code 2 Expected"},
      {"bad CRC", [](unsigned char* d) { d[84 + 3] ^= 0x20; }, "VSD Error Code 3 Expected"},
      {"CRC length out of range",
       [](unsigned char* d) {
         // The tag is summed again so that the length is what gets rejected; a stale checksum
         // would be reported first. 1200 is far above the 496 bytes that follow a 16-byte tag in a
         // 512-byte descriptor.
         Put16(d + 10, 1200);
         Resum(d);
       },
       "VSD Error Code 13 Expected 0 Found 1200."},
      {"moved",
       [](unsigned char* d) {
         // A descriptor records its own sector number. One too many makes it look copied from
         // elsewhere, although its sums agree.
         Put32(d + 12, UDFRead32(d + 12) + 1);
         Resum(d);
       },
       "VSD Error Code 1 Expected"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<unsigned char> b = udf;
    row.spoil(b.data() + lvd * 2048);
    log->Clear();
    // The anchor is sound, so the disc counts as UDF: the name is cleared,
    // but the damaged descriptor gives none.
    EXPECT_EQ(NameOf(b), "");
    EXPECT_TRUE(log->Has(row.logged)) << log->Text();
    EXPECT_FALSE(log->Has("Found first LVD."));
  }
}

TEST_F(RecognitionTest, RecognitionSequenceDecidesByItsExtendedArea) {
  char label[64];
  struct Row {
    char const* what;
    void (*make)(Medium&);
    char const* logged;
    // A kind of -1 means that no medium was recognised. Where logged is null, the recognition walk
    // must not even start.
    int kind;
  };
  Row const rows[] = {
      {"zeros", [](Medium&) {}, "  VRS 0 (sector 16):  No ISO 9660 descriptors found.\n", -1},
      {"ISO without terminator",
       [](Medium& m) {
         m.Recognition(0, "CD001", 1);
         m.Recognition(1, "CD001", 7);
       },
       "  VRS 1 (sector 17): 9660 VRS (code 7)\n", -1},
      {"extended area without its end",
       [](Medium& m) {
         m.Recognition(0, "BEA01");
         m.Recognition(1, "NSR02");
       },
       "**TEA01 is not present in the VRS!\n", -1},
      {"extended area without NSR",
       [](Medium& m) {
         m.Recognition(0, "BEA01");
         m.Recognition(1, "TEA01");
       },
       "**NSR0x is not present in the VRS!\n", FileSystem::kUDF},  // NSR is only reported
      {"ISO area running to the end of the medium",
       [](Medium& m) {
         // The condition lets in only descriptors that fit whole into the image, so the area ends
         // exactly with the medium and no sector follows that could close it.
         for (size_t i = 0; 32768 + (i + 1) * 2048 <= m.bytes.size(); ++i)
           m.Recognition(i, "CD001", 2);
       },
       "**No Extended VRS found.\n", -1},
      {"partitioned disk",
       [](Medium& m) {
         // The sequence written below is complete and would count as UDF by itself. These two
         // bytes at the start of the medium stop the check before it gets there.
         m.bytes[0] = 0xFA;
         m.bytes[1] = 0x33;
         m.Recognition(0, "BEA01");
         m.Recognition(1, "NSR02");
         m.Recognition(2, "TEA01");
       },
       nullptr, -1},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    Medium m(64);
    row.make(m);
    std::string const path = temp + "/vrs.img";
    optical::WriteFile(path, m.bytes);
    Insert(8, path, true);
    log->Clear();
    EXPECT_EQ(fs->GetFileSystemType(8, label), row.kind);
    EXPECT_EQ(log->Has("UDF_VOLUME"), row.kind == FileSystem::kUDF);
    if (row.logged != nullptr)
      EXPECT_TRUE(log->Has(row.logged)) << log->Text();
    else
      EXPECT_FALSE(log->Has("Verifying")) << log->Text();
  }

  // A medium that repeats recognition descriptors is not walked to its end.
  {
    Medium m(600);
    // The walk stops after 256 descriptors: numbers 0 to 255 are read from sectors 16 to 271, the
    // count is logged at 272, and sector 273 is not reached although more descriptors follow.
    for (size_t i = 0; 32768 + (i + 1) * 2048 <= m.bytes.size(); ++i) m.Recognition(i, "CD001", 2);
    std::string const path = temp + "/vrs.img";
    optical::WriteFile(path, m.bytes);
    Insert(8, path, true);
    log->Clear();
    EXPECT_EQ(fs->GetFileSystemType(8, label), FileSystem::kNoMedium);
    EXPECT_TRUE(log->Has("  VRS 255 (sector 271): ISO 9660 Supplementary Volume Descriptor\n"));
    EXPECT_TRUE(log->Has("  VRS 256 (sector 272):  256 ISO 9660 descriptors found.\n"))
        << log->Text();
    EXPECT_FALSE(log->Has("(sector 273)"));
  }

  // A sequence that only says so: CD001 not terminated, BEA01, two NSRs,
  // TEA01 — UDF, with each oddity logged.
  Medium m(64);
  // Expected path: sector 17 ends the ISO part with one descriptor and no terminator, and the
  // extended area then opens there. The second NSR is logged as extra, and TEA01 closes the area,
  // so the answer is still UDF.
  m.Recognition(0, "CD001", 1);
  m.Recognition(1, "BEA01");
  m.Recognition(2, "NSR02");
  m.Recognition(3, "NSR03");
  m.Recognition(4, "TEA01");
  std::string const path = temp + "/vrs.img";
  optical::WriteFile(path, m.bytes);
  Insert(8, path, true);
  log->Clear();
  EXPECT_EQ(fs->GetFileSystemType(8, label), FileSystem::kUDF);
  EXPECT_TRUE(log->Has("  VRS 1 (sector 17):  1 ISO 9660 descriptors found.\n"));
  EXPECT_TRUE(log->Has("**However, it was not terminated!\n"));
  EXPECT_TRUE(log->Has("  VRS 2 (sector 18): NSR02 descriptor found.\n"));
  EXPECT_TRUE(log->Has("  VRS 3 (sector 19): **Found an extra NSR descriptor.\n"));
}

// Every byte of the structures read may be anything: random damage to the
// recognition area, the anchor and the descriptor sequences of a real image
// never makes a reader fail, read out of bounds or give a long name.
TEST_F(RecognitionTest, RandomDamageNeverBreaksTheReaders) {
  std::vector<unsigned char> const udf = ReadFile(MkUdf("FUZZ"));
  size_t const main = UDFRead32(udf.data() + 256 * 2048 + kAVDPMainLocation);
  std::string const devicePath = "/dev/disk/ide/atapi/1/master/0/raw";
  auto drive = Register(devicePath);
  int const fd = dev_open(devicePath.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::mt19937 random(4711);
  // The recognition area, the anchor and the main descriptor sequence. Each hit falls within 16
  // sectors of one of these starts, where the readers look.
  size_t const regions[] = {32768, 256 * 2048, main * 2048};
  for (int round = 0; round < 300; ++round) {
    // Every round starts from the sound image; this also undoes the shortening of an earlier
    // round.
    drive->bytes = udf;
    int const hits = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < hits; ++i) {
      size_t const at = regions[random() % 3] + random() % (16 * 2048);
      drive->bytes[at] = static_cast<unsigned char>(random());
      // Often a sound tag again, so the fields behind it are reached.
      unsigned char* d = drive->bytes.data() + (at & ~size_t(2047));
      // Almost any damage breaks a checksum, and the readers would stop there. Sealing the sector
      // again with its own kind and location lets them go on to the damaged fields. The remainder
      // keeps the CRC length within 0 to 496, which with the 16-byte tag makes at most 512 bytes.
      if (random() % 2) Seal(d, UDFRead16(d), UDFRead32(d + 12), UDFRead16(d + 10) % 497);
    }
    // Every tenth round also cuts the image at a random length, so reads can end early anywhere.
    if (round % 10 == 0) drive->bytes.resize(random() % udf.size());
    char name[64] = "<unchanged, twenty>";
    EXPECT_EQ(FileSystem::GetCDDeviceVolName(fd, 2048, name), 0);
    // The marker is longer than 11 characters, so it must be ruled out before the length is
    // checked. A name that was written may have 11 at most, or none.
    if (std::strcmp(name, "<unchanged, twenty>") != 0) {
      EXPECT_LE(std::strlen(name), 11u);
    }
  }
  dev_close(fd);

  // The same through the SCSI layer's recognition walk.
  for (int round = 0; round < 100; ++round) {
    // 1048576 bytes hold both the recognition area and the anchor. Sector 0 is never damaged here,
    // so FAT is not a possible answer.
    std::vector<unsigned char> b(udf.begin(),
                                 udf.begin() + (1 << 20));  // the recognition area and more
    for (int i = 0; i < 6; ++i)
      b[32768 + random() % (8 * 2048)] = static_cast<unsigned char>(random());
    std::string const path = temp + "/fuzz.img";
    optical::WriteFile(path, b);
    Insert(8, path, true);
    char label[64];
    int const kind = fs->GetFileSystemType(8, label);
    EXPECT_TRUE(kind == FileSystem::kUDF || kind == FileSystem::kNoMedium) << kind;
  }
}

TEST_F(RecognitionTest, SectorSizesOutsideTheReadersRangeReadNothing) {
  std::string const iso = GenIso("ISO");
  // 511 and 65537 lie just outside 512 and 65536; the others are negative, zero or far too small.
  for (long size : {-2048L, 0L, 16L, 511L, 65537L}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(NameOf(iso, size), "<unchanged>");
  }
  char name[16] = "<unchanged>";
  EXPECT_EQ(FileSystem::GetCDDeviceVolName(-1, 2048, name), 0);
  EXPECT_STREQ(name, "<unchanged>");
  UDFVol none(nullptr, 0, 0);
  EXPECT_FALSE(none.IsMediaUDF(8));
}

}  // namespace

namespace {

// The disk list joins two sources: registered device entries, and volumes whose descriptor names
// the partition they are on. Tests set up both and then read the rows as plain C strings.
class DiskListTest : public OpticalTest {
 protected:
  void Volume(std::string const& folder, std::string const& descriptor) {
    std::filesystem::create_directories(root + "/volumes/" + folder);
    std::ofstream(root + "/volumes/" + folder + "/.morvu-volume") << descriptor;
  }
  void Devices(std::vector<std::string> const& paths) {
    for (std::string const& path : paths) Register(path);
  }
  // Sixteen rows: up to fifteen disks and an empty row that marks the end. A row holds 19
  // characters and the terminating zero.
  char names[16][20];
  char infos[16][20];
};

TEST_F(DiskListTest, HostDisksAndTheOpticalDriveGetOneRowEach) {
  Devices({"/dev/disk/ide/ata/0/master/0/raw", "/dev/disk/ide/ata/0/master/0/0_0",
           "/dev/disk/ide/ata/0/master/0/0_1", "/dev/disk/ide/ata/1/slave/0/raw",
           "/dev/disk/ide/ata/1/slave/0/0_0", "/dev/disk/ide/atapi/0/slave/0/raw",
           "/dev/disk/ide/atapi/1/master/0/raw"});
  Volume("Music",
         "label=MUSIC_TAKES_2026\ncapacity=3221225472\n"
         "device=/dev/disk/ide/ata/0/master/0/0_0\n");
  Volume("Backup", "label=BACKUP\ncapacity=85899345920\ndevice=/dev/disk/ide/ata/1/slave/0/0_0\n");
  // Its device is not an IDE entry, so this volume gives no row.
  Volume("Stick", "label=STICK\ncapacity=1073741824\ndevice=/dev/sdb1\n");
  Disk(8, 64, 2048, SCSIDevice::kOptical, "MATSHITA", "DVD-RAM SW-9584");
  // Filled with x so that a missing terminating zero or end row shows up as text instead of
  // passing on zeroed memory.
  std::memset(names, 'x', sizeof names);
  std::memset(infos, 'x', sizeof infos);

  ASSERT_EQ(FileSystem::GetIDEVolInfo(names, infos), 3);
  EXPECT_STREQ(names[0], "IDE 0 MASTER");
  // The label is cut to 11 characters and the size is in units of 1073741824 bytes: 3221225472 is
  // 3 of them, and 85899345920 in the other row is 80.
  EXPECT_STREQ(infos[0], "MUSIC_TAKES 3GB");
  EXPECT_STREQ(names[1], "IDE 1 SLAVE");
  EXPECT_STREQ(infos[1], "BACKUP 80GB");
  EXPECT_STREQ(names[2], "IDE 0 SLAVE");  // only the first optical drive
  // The product name from the SCSI drive, filled with blanks to 16 characters; "DVD-RAM SW-9584"
  // has 15.
  EXPECT_STREQ(infos[2], "DVD-RAM SW-9584 ");
  EXPECT_EQ(names[3][0], 0);
  EXPECT_EQ(infos[3][0], 0);

  // The row depends on the registered ATAPI entry, so it stays when no SCSI drive answers, and
  // only the product text changes.
  SCSI::InstallDevice(8, nullptr);
  ASSERT_EQ(FileSystem::GetIDEVolInfo(names, infos), 3);
  EXPECT_STREQ(infos[2], "UNKNOWN         ");
}

TEST_F(DiskListTest, AtMostFifteenRowsAndNoneWithoutDisks) {
  EXPECT_EQ(FileSystem::GetIDEVolInfo(names, infos), 0);
  EXPECT_EQ(names[0][0], 0);
  EXPECT_EQ(infos[0][0], 0);

  Devices({"/dev/disk/ide/ata/0/master/0/0_0", "/dev/disk/ide/atapi/0/master/0/raw"});
  for (int i = 0; i < 20; ++i)
    Volume("Part" + std::to_string(100 + i),
           "label=PARTITION_NAME_" + std::to_string(i) +
               "\ncapacity=999999999999999\ndevice=/dev/disk/ide/ata/0/master/0/0_0\n");
  std::memset(names, 'x', sizeof names);
  std::memset(infos, 'x', sizeof infos);
  // Twenty volumes share one partition, each asking for a row of its own. The list stops at 15 and
  // leaves the last row for the end mark, so the optical drive does not appear either.
  ASSERT_EQ(FileSystem::GetIDEVolInfo(names, infos), 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_STREQ(names[i], "IDE 0 MASTER");
    // 999999999999999 bytes are 931322 whole units. The full text would end in "GB", but 11
    // characters, a blank and "931322G" already fill the 19 places, so the B is dropped.
    EXPECT_STREQ(infos[i], "PARTITION_N 931322G");  // cut to the row
  }
  EXPECT_EQ(names[15][0], 0);
  EXPECT_EQ(infos[15][0], 0);
}

}  // namespace

}  // namespace media_recognition_test
