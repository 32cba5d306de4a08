// The boot area read from simulated disks: which partition tables are taken,
// which generation results, and which damaged boot sectors are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ErrorCodes.h"
#include "file/filelib/audio/BootSector.h"
#include "tests/support/VolumeFixture.h"

namespace boot_sector_test {

namespace {

using voltest::MemoryDisk;

// Fills slot n of the partition table, 16 bytes each from offset 446, so n runs from 0 to 3. The
// 32-bit start at offset 8 gets its low two bytes only: first must stay below 65536, and the upper
// bytes and the other slots keep what they held. The 55 AA signature is set here as well, so a
// table that makes no call gets none from this function.
void Entry(unsigned char* mbr, int n, unsigned char flag, unsigned char type, unsigned first) {
  unsigned char* e = mbr + 446 + 16 * n;
  e[0] = flag;
  e[4] = type;
  e[8] = static_cast<unsigned char>(first);
  e[9] = static_cast<unsigned char>(first >> 8);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
}

class BootSectorTest : public voltest::VolumeTest {
 protected:
  // Status of the read and the object it made (owned by the test).
  int ReadBoot(unsigned id, std::unique_ptr<BootSector>* out) {
    // Null from the start, so a read that fails without making an object hands null to the caller
    // instead of an indeterminate pointer.
    BootSector* boot = nullptr;
    int const status = BootSector::Read(static_cast<int>(id), &boot, 512);
    // Frees the object of an earlier read, which lets a test read twice into the same pointer.
    out->reset(boot);
    return status;
  }
};

// A table is taken or refused as a whole: a valid first entry does not help when the second is
// also active or has type 7. Types 0x0B and 0x0C must lead to the FAT32 class, 0x06 to the 16-bit
// one.
TEST_F(BootSectorTest, PartitionTablesDecideWhetherAndWhichGenerationIsRead) {
  struct Case {
    char const* what;
    void (*table)(unsigned char*);
    int status;
    // Used twice: it picks the format of the boot sector put on the disk and the class expected
    // back. Refused cases make no object, so there it settles only the format.
    bool fat32;
  };
  Case const cases[] = {
      {"blank disk", [](unsigned char*) {}, ERR_INVALID_PARTITION, false},
      {"two active entries",
       [](unsigned char* m) {
         Entry(m, 0, 0x80, 0x0C, 63);
         Entry(m, 1, 0x80, 0x0C, 2000);
       },
       ERR_INVALID_PARTITION, false},
      {"a valid entry beside one of type 7",
       [](unsigned char* m) {
         Entry(m, 0, 0x80, 0x0C, 63);
         Entry(m, 1, 0, 0x07, 2000);
       },
       ERR_INVALID_PARTITION, false},
      {"a boot flag that is neither 0 nor 0x80",
       [](unsigned char* m) { Entry(m, 0, 0x01, 0x0C, 63); }, ERR_INVALID_PARTITION, false},
      {"one FAT32 entry", [](unsigned char* m) { Entry(m, 0, 0x80, 0x0C, 63); }, 0, true},
      {"one FAT32 CHS entry, second slot", [](unsigned char* m) { Entry(m, 1, 0, 0x0B, 63); }, 0,
       true},
      {"one FAT16 entry", [](unsigned char* m) { Entry(m, 0, 0x80, 0x06, 63); }, 0, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk* disk = Disk(3);
    c.table(disk->Block(0));
    // Written for the refused tables too, so a sound boot sector at 63 must not make up for a bad
    // table.
    voltest::WriteBootSector(disk->Block(63), "MSWIN4.1", "PART", c.fat32);
    std::unique_ptr<BootSector> boot;
    EXPECT_EQ(ReadBoot(3, &boot), c.status);
    if (c.status != 0) {
      EXPECT_EQ(boot, nullptr);
      continue;
    }
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(dynamic_cast<BootSector32*>(boot.get()) != nullptr, c.fat32);
    EXPECT_EQ(boot->FirstSector(), 63u);
    EXPECT_STREQ(boot->VolumeLabel(), "PART");
    EXPECT_TRUE(boot->IsValid());
  }
  // The floppy has no boot-sector object.
  std::unique_ptr<BootSector> boot;
  EXPECT_EQ(ReadBoot(FileSystem::kFloppyID, &boot), ERR_INVALID_PARTITION);
}

// Damage shows in one of two ways: the read fails with a status, or it returns 0 with an object
// whose IsValid is false. A caller that looks at the status alone would miss the second kind.
TEST_F(BootSectorTest, DamagedBootSectorsAreRefusedAndNeverRecognised) {
  struct Case {
    char const* what;
    bool fat32;
    void (*damage)(unsigned char*);
    int status;  // of the read; 0 means read but not valid
  };
  // The lambdas patch little-endian fields of the boot sector. Setting byte 12 to 0x04 makes the
  // sector size 0x0400, 1024 against the 512 passed to the read; 40 in both bytes 48 and 49 gives
  // sector 0x2828, 10280.
  Case const cases[] = {
      {"sector size other than the drive's", true, [](unsigned char* s) { s[12] = 0x04; },
       ERR_SECTOR_SIZE},
      {"no reserved sectors", true, [](unsigned char* s) { s[14] = s[15] = 0; }, ERR_SECTOR_SIZE},
      {"512 reserved sectors", true,
       [](unsigned char* s) {
         s[14] = 0;
         s[15] = 2;
       },
       ERR_SECTOR_SIZE},
      {"bad boot signature", true, [](unsigned char* s) { s[510] = 0; }, 0},
      {"no sectors per FAT", true, [](unsigned char* s) { s[36] = 0; }, 0},
      {"no total sectors", true, [](unsigned char* s) { s[34] = 0; }, 0},
      {"tables larger than the volume", true,
       [](unsigned char* s) {
         // Together with byte 38 the count becomes 0x082009, and two tables need 0x104012 sectors.
         s[37] = 0x20;  // 0x2009 sectors per FAT, twice, past 0x100000
         s[38] = 0x08;
       },
       0},
      {"free-space sector beyond the reserved ones", true,
       [](unsigned char* s) { s[48] = s[49] = 40; }, 0},
      {"free-space sector without its signatures", true,
       [](unsigned char* s) { s[48] = 1, s[49] = 0; }, 0},
      {"backup boot sector beyond the reserved ones", true,
       [](unsigned char* s) { s[50] = 32, s[51] = 0; }, 0},
      {"16-bit generation without root sectors", false, [](unsigned char* s) { s[17] = s[18] = 0; },
       0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk* disk = Disk(3);
    Entry(disk->Block(0), 0, 0x80, c.fat32 ? 0x0C : 0x06, 63);
    voltest::WriteBootSector(disk->Block(63), "MORVU5.0", "DAMAGED", c.fat32);
    // Undamaged it is taken.
    std::unique_ptr<BootSector> boot;
    ASSERT_EQ(ReadBoot(3, &boot), 0);
    ASSERT_TRUE(boot->IsValid());
    // Patches the disk that was just accepted, so a different result from the second read comes
    // from these bytes alone.
    c.damage(disk->Block(63));
    EXPECT_EQ(ReadBoot(3, &boot), c.status);
    if (c.status == 0) {
      ASSERT_NE(boot, nullptr);
      EXPECT_FALSE(boot->IsValid());
    }
    char label[64];
    // Both kinds of damage must look the same from the file system: no medium, whether the read
    // failed or gave an invalid object.
    EXPECT_EQ(fs->GetFileSystemType(3, label), FileSystem::kNoMedium);
  }
}

TEST_F(BootSectorTest, FieldsAndGeometry) {
  // The reserved area depends on what is created: 3 sectors here with a free-space sector at 1,
  // but a single one and no free-space sector for the 2048-byte case below.
  std::unique_ptr<BootSector> boot(BootSector::Create(3, 3, 512));
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->ReservedSectors(), 3u);
  EXPECT_EQ(boot->FreeSpaceSector(), 1u);
  EXPECT_FALSE(boot->IsBackupBootDefined());
  std::unique_ptr<BootSector> dvd(BootSector::Create(8, 3, 2048));
  EXPECT_EQ(dvd->ReservedSectors(), 1u);
  EXPECT_FALSE(dvd->IsFreeSpaceDefined());
  std::unique_ptr<BootSector> dvd16(BootSector::Create(8, 1, 2048));
  EXPECT_EQ(dvd16->ReservedSectors(), 1u);

  // The field is one byte, so 256 is stored as 0 and must be read back as 256.
  boot->SectorsPerCluster(256);
  EXPECT_EQ(boot->DataBytes()[13], 0);
  EXPECT_EQ(boot->SectorsPerCluster(), 256u);

  // Only one of the two total fields holds the count. 70000 exceeds 16 bits, so the old field
  // reads 0; 1000 fits there, and the low bytes of the 32-bit field at offset 32 go back to 0.
  boot->TotalSectors(70000);
  EXPECT_EQ(boot->OldTotalSectors(), 0u);
  EXPECT_EQ(boot->TotalSectors(), 70000u);
  boot->TotalSectors(1000);
  EXPECT_EQ(boot->OldTotalSectors(), 1000u);
  EXPECT_EQ(boot->DataBytes()[32] | boot->DataBytes()[33], 0);

  // A cylinder is 32 * 64 = 2048 sectors. Sector 31 is the last of its track, number 32 counted
  // from 1, so a run of 1 is left. Sector 2080 is cylinder 1, head 1, sector 1; its run of 21 is
  // shorter than the track, so the track's end is not the only limit. A request for 5 gives 5.
  boot->SectorsPerTrack(32);
  boot->HeadCount(64);
  unsigned short cyl = 0, head = 0, sect = 0;
  EXPECT_EQ(boot->MapBIOSSectors(31, 100, &cyl, &head, &sect), 1u);
  EXPECT_EQ(sect, 32);
  EXPECT_EQ(boot->MapBIOSSectors(2048 + 32, 100, &cyl, &head, &sect), 21u);
  EXPECT_EQ(cyl, 1);
  EXPECT_EQ(head, 1);
  EXPECT_EQ(sect, 1);
  EXPECT_EQ(boot->MapBIOSSectors(2048 + 32, 5, &cyl, &head, &sect), 5u);

  // Bit 7 of the FAT32 flags turns mirroring off and the low bits name the table in use, here 1.
  boot->ExtendedFlags(0x81);
  EXPECT_EQ(boot->ActiveFAT(), 1u);
  EXPECT_FALSE(boot->IsFATMirrored());
  EXPECT_EQ(boot->DOSVersion(), 48);
  boot->ExtBootID(0x29);
  EXPECT_EQ(boot->DOSVersion(), 64);

  // First data sector 1000 on a SCSI disk, 64 sectors per cluster, 3
  // metaclusters: 1000 mod 192 = 40, so 152 more reserved sectors.
  std::unique_ptr<BootSector> pad(BootSector::Create(3, 3, 512));
  pad->SectorsPerCluster(64);
  pad->MetaClusters(3);
  pad->TotalSectors(0x100000);
  pad->ReservedSectors(1000 - 2 * 128);  // 16384 clusters of 4 bytes: 128 sectors per FAT
  // Comes after the setters because the table size and the padding are worked out from their
  // values. Reserved sectors grow from 744 to 896, and 896 + 256 = 1152 is 6 * 192.
  pad->SetFATVersion(3, 1);
  ASSERT_EQ(pad->SectorsPerFAT(), 128u);
  EXPECT_EQ(pad->ReservedSectors(), 1000u - 256 + 152);
  EXPECT_EQ(pad->FirstDataSector() % 192, 0u);
  EXPECT_TRUE(pad->RFSAlignedFlag());
  EXPECT_EQ(pad->FirstRFSDataCluster(), pad->FirstDataSector() / 192);
}

// The count is the decimal number after the ZOVIDO prefix, so "12" gives 12. Digits in another
// name, as in MORVU5.0, do not count.
TEST_F(BootSectorTest, MetaclusterCountComesFromTheOEMName) {
  struct Case {
    char const* oem;
    unsigned count;
  };
  // A prefix without digits keeps 1: 0 would map every cluster to one place.
  Case const cases[] = {{"ZOVIDO03", 3}, {"ZOVIDO12", 12}, {"ZOVIDO  ", 1}, {"MORVU5.0", 1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.oem);
    MemoryDisk* disk = Disk(3);
    Entry(disk->Block(0), 0, 0x80, 0x0C, 63);
    voltest::WriteBootSector(disk->Block(63), c.oem, "META");
    std::unique_ptr<BootSector> boot;
    ASSERT_EQ(ReadBoot(3, &boot), 0);
    EXPECT_EQ(boot->MetaClusters(), c.count);
  }
}

TEST_F(BootSectorTest, UnitSerialNumberIsWrittenWithTheBootArea) {
  MemoryDisk* disk = Disk(3);
  fs->ResetVolume(3);
  std::unique_ptr<BootSector> boot(BootSector::Create(3, 3, 512));
  ASSERT_NE(boot, nullptr);
  // Create does not take the partition from the disk, so the entry is filled in by hand. Its
  // start, 32, decides where the serial number goes: two sectors further on, at byte 448.
  boot->Part()->Table(0).BootFlag(0x80);
  boot->Part()->Table(0).SysType(0x0B);
  boot->Part()->Table(0).BeginRelSect(32);
  boot->Part()->BootID(0xAA55);
  // The setter writes to the disk at once. Of these 37 characters 32 are kept, and the comparison
  // on the disk covers exactly those, without a terminator.
  EXPECT_EQ(boot->UnitSerialNumber("OPEN-0123456789-0123456789-0123456789"), 0);
  EXPECT_STREQ(boot->UnitSerialNumber(), "OPEN-0123456789-0123456789-01234");
  EXPECT_EQ(std::memcmp(disk->Block(32 + 2) + 448, "OPEN-0123456789-0123456789-01234", 32), 0);
  EXPECT_TRUE(log->Has("CFT: Writing open flag OPEN-"));
  EXPECT_EQ(boot->UnitSerialNumber("SHUT"), 0);
  // Byte 4 held the dash of the longer number, so 0 shows that no old characters remain behind
  // SHUT.
  EXPECT_EQ(disk->Block(34)[448 + 4], 0);  // the rest cleared
  std::unique_ptr<BootSector> old(BootSector::Create(3, 1, 512));
  EXPECT_STREQ(old->UnitSerialNumber(), "");
}

}  // namespace

}  // namespace boot_sector_test
