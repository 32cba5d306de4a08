// Initialising and formatting drives: the boot area, tables and root folder
// written on simulated disks, checked byte for byte and, where the layout is
// standard FAT, by fsck.vfat and mtools.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileSystemInit.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/FatTools.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Errors.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/Bytes.h"

namespace volume_init_test {

namespace {

using testsupport::Le32;

using testsupport::Le16;

// The LL suffix makes every size computed from this 64 bits wide: 2200 * kMB is 2,306,867,200
// bytes, which does not fit a 32-bit int.
constexpr long long kMB = 1024LL * 1024;

// Returns n bytes in every case. The buffer starts as zeros and is left so where the open fails or
// the read comes up short, so a zero byte in the result means either a zero in the image or
// nothing read.
std::vector<unsigned char> ReadAt(std::string const& path, unsigned long long offset, size_t n) {
  std::vector<unsigned char> out(n, 0);
  int const fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ssize_t const got = ::pread(fd, out.data(), n, static_cast<off_t>(offset));
    (void)got;
    ::close(fd);
  }
  return out;
}

using fattools::ExtractFrom;
using fattools::Tool;

// A disk that keeps only the blocks that are not all zeros, so that a
// terabyte drive costs what its tables' first sectors cost.
class SparseDisk : public SCSIDevice {
 public:
  SparseDisk(unsigned id, unsigned long long blocks)
      : SCSIDevice(id, kDirectAccess, "MORVU", "SPARSE"), blocks(blocks) {}
  int TestUnitReady() override { return 0; }
  // Hands back the number of blocks, not the address of the last one. A disk built with 0x200000
  // blocks reports 0x200000.
  int ReadCapacity(unsigned long* count, unsigned long* length) override {
    *count = static_cast<unsigned long>(blocks);
    *length = 512;
    return 0;
  }
  // Blocks absent from the map read as zeros, so a sector that was not written and one that was
  // written with zeros look alike. The block length argument is ignored, as this disk is fixed at
  // 512 bytes, and reads are not checked against the capacity.
  int ReadBlocks(unsigned long first, unsigned short, int count, void* buffer) override {
    auto* out = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
      auto const it = stored.find(first + i);
      if (it == stored.end())
        std::memset(out + 512 * i, 0, 512);
      else
        std::memcpy(out + 512 * i, it->second.data(), 512);
    }
    return 0;
  }
  int WriteBlocks(unsigned long first, unsigned short, int count, void const* buffer) override {
    static unsigned char const zeros[512] = {};
    auto const* in = static_cast<unsigned char const*>(buffer);
    for (int i = 0; i < count; ++i) {
      // The check is made block by block. A call that runs over the end stores the blocks before
      // it, then returns 19 without being counted in writes.
      if (first + i >= blocks) return 19;
      // An all-zero block has to remove what was stored there before. Merely skipping it would
      // leave the old contents visible when a drive is initialised a second time.
      if (std::memcmp(in + 512 * i, zeros, 512) == 0) {
        stored.erase(first + i);
      } else {
        stored[first + i].assign(in + 512 * i, in + 512 * (i + 1));
      }
    }
    // Counts completed calls, not blocks: one call that writes 16 blocks adds 1.
    ++writes;
    return 0;
  }
  int PreventRemoval(bool) override { return 0; }
  std::vector<unsigned char> Block(unsigned long n) {
    std::vector<unsigned char> out(512, 0);
    ReadBlocks(n, 512, 1, out.data());
    return out;
  }

  unsigned long long blocks;
  // Keyed by block address, each entry exactly 512 bytes. An entry exists only while its last
  // written contents had a nonzero byte.
  std::map<unsigned long, std::vector<unsigned char>> stored;
  int writes = 0;
};

// Fails its next write with the given sense.
class FailingDisk : public SparseDisk {
 public:
  using SparseDisk::SparseDisk;
  // The flag is cleared before returning, so one write fails and the next goes through, which is
  // what lets a retry succeed. The failed call stores nothing and leaves writes unchanged; the
  // sense is recorded first so that the caller can look it up after the 19.
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    if (failNext) {
      failNext = false;
      SCSI::LastSense(senseKey, senseCode);
      return 19;
    }
    return SparseDisk::WriteBlocks(first, length, count, buffer);
  }
  bool failNext = true;
  // This default pair is the one the retry test expects to see logged as an internal target
  // failure. The test later sets another pair to show that the retry depends on the sense and not
  // on the failed write alone.
  unsigned char senseKey = 0x0B, senseCode = 0x44;
};

// Records what Format reports and gives the same answer to each call. Zero lets the format go on;
// a nonzero answer stops it and becomes Format's own result.
class CountingReporter : public FormatReporter {
 public:
  explicit CountingReporter(int answer) : answer(answer) {}
  int Progress(int percent, int step) override {
    calls.push_back({percent, step});
    return answer;
  }
  int answer;
  // Pairs of percent and step, in the order they arrived.
  std::vector<std::pair<int, int>> calls;
};

class VolumeInitTest : public voltest::VolumeTest {
 protected:
  // A sparse image disk at the id, with its volume object.
  std::string ImageDisk(unsigned id, long long bytes, sim::ImageTarget::Options options = {}) {
    // The name depends on the id alone, so test loops that use one id for several cases work on
    // the same path in each round.
    std::string const path = temp + "/disk" + std::to_string(id) + ".img";
    EXPECT_TRUE(sim::ImageTarget::CreateImage(path, bytes));
    // The device must be installed before the volume is reset and used. The tests hand over a raw
    // pointer and do not delete it themselves.
    SCSI::InstallDevice(id, new sim::ImageTarget(id, path, options));
    fs->ResetVolume(static_cast<int>(id));
    return path;
  }

  // Sector 0, the boot sector at the partition's start, and that start.
  struct Layout {
    std::vector<unsigned char> mbr, boot;
    unsigned long start = 0;
  };
  // Takes the start from the first partition entry: the table is at byte 446 and the start sector
  // is 8 bytes into the entry. A start of 32 puts the boot sector at byte 16384. It suits only
  // images with a partition table; the DVD-RAM test reads sector 0 directly instead.
  static Layout Read(std::string const& image) {
    Layout l;
    l.mbr = ReadAt(image, 0, 512);
    l.start = Le32(l.mbr.data() + 446 + 8);
    l.boot = ReadAt(image, static_cast<unsigned long long>(l.start) * 512, 512);
    return l;
  }

  // fsck.vfat of the volume at that sector and mdir's listing of it.
  void ExpectStandardFAT(std::string const& image, unsigned long start, char const* label) {
    // fsck.vfat is given a file that begins with the volume, so a partition is first copied out to
    // a file of its own. With a start of 0 the image is already such a file.
    std::string volume = image;
    if (start != 0) {
      volume = image + ".part";
      ASSERT_TRUE(ExtractFrom(image, static_cast<unsigned long long>(start) * 512, volume));
    }
    // With -n fsck only reports and changes nothing, so the image that later checks read is still
    // what Initialize wrote.
    platform::RunResult fsck = Tool("/usr/sbin/fsck.vfat", {"-n", "-v", volume});
    EXPECT_TRUE(fsck.Succeeded()) << fsck.output << fsck.errors;
    // mtools can work inside the whole image when the byte offset follows "@@": a start of 32
    // gives "@@16384".
    std::string const imageArg = image + (start != 0 ? "@@" + std::to_string(start * 512ULL) : "");
    platform::RunResult dir = Tool("/usr/bin/mdir", {"-i", imageArg, "::"});
    EXPECT_TRUE(dir.Succeeded()) << dir.output << dir.errors;
    EXPECT_NE(dir.output.find(std::string("Volume in drive : is ") + label), std::string::npos)
        << dir.output;
    // A file written by mtools keeps the volume sound.
    std::string const sample = temp + "/sample.txt";
    // 70000 bytes is more than one cluster at either size used here: three of 32 KB or two of 64
    // KB. The copy therefore has to build a chain in the table, not just a single entry.
    MakeHostFile(sample, std::string(70000, 'x'));
    platform::RunResult copy = Tool("/usr/bin/mcopy", {"-i", imageArg, sample, "::SAMPLE.TXT"});
    EXPECT_TRUE(copy.Succeeded()) << copy.errors;
    if (start != 0) {
      // mcopy changed the image, not the extracted copy, so the partition must be extracted again.
      // Otherwise the second fsck would check the volume as it was before the file was added.
      ASSERT_TRUE(ExtractFrom(image, static_cast<unsigned long long>(start) * 512, volume));
    }
    fsck = Tool("/usr/sbin/fsck.vfat", {"-n", volume});
    EXPECT_TRUE(fsck.Succeeded()) << fsck.output << fsck.errors;
  }
};

// The explicit length keeps zero bytes and padding blanks in the string, so comparisons cover the
// full field. The caller must keep at + n within the vector.
std::string Field(std::vector<unsigned char> const& s, int at, int n) {
  return std::string(reinterpret_cast<char const*>(s.data()) + at, static_cast<size_t>(n));
}

// ---- export disks: plain FAT that other computers read --------------------------------------

TEST_F(VolumeInitTest, ExportDisksAreStandardFAT) {
  struct Case {
    long long bytes;
    unsigned char type;
    char const* system;
    // Offset of the drive number. FAT32 has 28 more bytes of parameters before it, hence 64
    // instead of 36; the signature, label and system name follow at the same distances (+2, +7,
    // +18) in both forms.
    int extAt;  // extended boot record
  };
  // At 32 KB a cluster the three disks hold about 2048, 10240 and 70400 clusters. FAT12 ends below
  // 4085 and FAT16 below 65525, so each size falls in a different range.
  Case const cases[] = {
      // Too few 32 KB clusters for FAT16 elsewhere: FAT12, as others read it.
      {64 * kMB, 1, "FAT12   ", 36},
      {320 * kMB, 6, "FAT16   ", 36},
      {2200 * kMB, 0x0B, "FAT32   ", 64},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.system);
    std::string const image = ImageDisk(1, c.bytes);
    // Asks for 64 KB clusters, yet the boot sector must show 64 sectors, or 32 KB: an export disk
    // does not take the requested size.
    ASSERT_EQ(fs->Initialize(1, 3, 65536, "FAT32", nullptr, -1, 1, 1), 0) << log->Text();
    Layout const l = Read(image);
    EXPECT_EQ(l.mbr[510], 0x55);
    EXPECT_EQ(l.mbr[511], 0xAA);
    EXPECT_EQ(l.mbr[446], 0x80);
    EXPECT_EQ(l.mbr[446 + 4], c.type);
    EXPECT_EQ(l.mbr[445], 0xBA);
    EXPECT_EQ(Field(l.mbr, 435, 8), "MORVU5.0");
    EXPECT_EQ(l.start, 32u);  // the first track
    EXPECT_EQ(Field(l.boot, 3, 8), "MSWIN4.1");
    EXPECT_EQ(l.boot[13], 64);  // 32 KB clusters
    EXPECT_EQ(Le16(l.boot.data() + 11), 512u);
    EXPECT_EQ(l.boot[16], 2);
    EXPECT_EQ(l.boot[21], 0xF8);
    // The count of sectors ahead of the volume must agree with the start in the partition entry.
    EXPECT_EQ(Le32(l.boot.data() + 28), 32u);
    EXPECT_EQ(l.boot[c.extAt], FileSystem::VolumeToBIOS(1));
    EXPECT_EQ(l.boot[c.extAt + 2], 0x29);
    EXPECT_EQ(Field(l.boot, c.extAt + 7, 11), "FAT32      ");
    EXPECT_EQ(Field(l.boot, c.extAt + 18, 8), c.system);
    // The volume is laid out to the last whole cylinder.
    unsigned long const perCylinder = 32ul * Le16(l.boot.data() + 26);
    // The entry's length plus the 32 sectors before it gives the partition's end on the disk. With
    // 64 heads a cylinder is 32 * 64 = 2048 sectors, and the end must be a multiple of that.
    EXPECT_EQ((Le32(l.mbr.data() + 446 + 12) + 32) % perCylinder, 0u);
    ExpectStandardFAT(image, l.start, "FAT32");
    char label[32];
    // The same constant comes back for the FAT12 and FAT16 cases, so it does not tell the width of
    // the table entries.
    EXPECT_EQ(fs->GetFileSystemType(1, label), FileSystem::kFAT32);
    EXPECT_STREQ(label, "FAT32");
  }
}

TEST_F(VolumeInitTest, TerabyteExportDiskGetsFAT32With32KClusters) {
  auto* disk = new SparseDisk(2, 1ULL << 31);  // 1 TB
  SCSI::InstallDevice(2, disk);
  fs->ResetVolume(2);
  ASSERT_EQ(fs->Initialize(2, 3, 4096, "FAT32", nullptr, -1, 1, 1), 0) << log->Text();
  std::vector<unsigned char> const mbr = disk->Block(0);
  EXPECT_EQ(mbr[446 + 4], 0x0B);
  std::vector<unsigned char> const boot = disk->Block(32);
  EXPECT_EQ(Field(boot, 3, 8), "MSWIN4.1");
  // 4096 bytes were asked for and 32 KB is used. That makes at most 2^31 / 64 = 33,554,432
  // clusters, well within FAT32's 28-bit cluster numbers.
  EXPECT_EQ(boot[13], 64);
  EXPECT_EQ(Le16(boot.data() + 26), 128u);  // heads
  EXPECT_EQ(Field(boot, 82, 8), "FAT32   ");
  // FAT32 leaves the 16-bit table size at zero and keeps the real one in the 32-bit field at 36,
  // read below.
  EXPECT_EQ(Le16(boot.data() + 22), 0u);
  EXPECT_EQ(Le32(boot.data() + 44), 2u);  // root folder cluster
  // Both table copies begin with the media byte, the end marks and the
  // root folder's end mark.
  unsigned long const fat = 32 + Le16(boot.data() + 14);
  unsigned long const perFAT = Le32(boot.data() + 36);
  unsigned char const head[] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF,
                                0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
  for (unsigned long copy = 0; copy < 2; ++copy) {
    std::vector<unsigned char> const first = disk->Block(fat + copy * perFAT);
    EXPECT_EQ(std::memcmp(first.data(), head, sizeof head), 0);
  }
  // Free-space sector: every cluster but the root's.
  std::vector<unsigned char> const info = disk->Block(33);
  EXPECT_EQ(Le32(info.data()), 0x41615252u);
  unsigned long const dataStart = fat + 2 * perFAT;
  // The total at offset 32 counts from the volume's start while dataStart is a disk sector, so the
  // 32 sectors of the first track are added before subtracting.
  unsigned long const clusters = (Le32(boot.data() + 32) + 32 - dataStart) / 64;
  EXPECT_EQ(Le32(info.data() + 488), clusters - 1);
  // The hint for the next free cluster is 3, because the root folder holds cluster 2, the first
  // one there is.
  EXPECT_EQ(Le32(info.data() + 492), 3u);
}

// ---- audio and archive disks --------------------------------------------------------------------

TEST_F(VolumeInitTest, AudioAndArchiveDisksFollowTheRecorderLayout) {
  struct Case {
    char const* label;
    // With one metacluster the requested size becomes the raw cluster. In the case with three,
    // 65536 is asked for but the raw cluster stays at 64 sectors, and the allocation unit is 3 *
    // 64 = 192 sectors.
    int clusterBytes, metaclusters;
    char const* oem;
    unsigned spc;
    char const* entry;  // the root folder's label entry
  };
  Case const cases[] = {
      {"!MORVU!", 65536, 1, "MORVU5.0", 128, "!MORVU!    "},
      {"MORVU_BWAV", 65536, 1, "MORVU5.0", 128, "MORVU_BWAV "},
      {"!ARCHIVE!", 32768, 1, "MORVU5.0", 64, "!ARCHIVE!  "},
      {"!MORVU!", 65536, 3, "ZOVIDO03", 64, "!MORVU!    "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.oem);
    std::string const image = ImageDisk(3, 600 * kMB);
    // The sixth argument is 0 here and -1 for export disks. With 0 the reserved area is padded
    // until the data area is aligned, which the check on firstData relies on.
    ASSERT_EQ(fs->Initialize(3, 3, c.clusterBytes, c.label, nullptr, 0, 0, c.metaclusters), 0)
        << log->Text();
    Layout const l = Read(image);
    EXPECT_EQ(Field(l.boot, 3, 8), c.oem);
    EXPECT_EQ(l.boot[13], c.spc);
    EXPECT_EQ(l.mbr[446 + 4], 6);
    EXPECT_EQ(Field(l.boot, 54, 8), "FAT16   ");
    EXPECT_EQ(Field(l.boot, 43, 11),
              std::string(c.label) + std::string(11 - std::strlen(c.label), ' '));
    // The data area starts on an allocation-unit boundary of the disk.
    unsigned long const firstData = l.start + Le16(l.boot.data() + 14) +
                                    2 * Le16(l.boot.data() + 22) +
                                    Le16(l.boot.data() + 17) * 32 / 512;
    EXPECT_EQ(firstData % (c.spc * static_cast<unsigned>(c.metaclusters)), 0u);
    // On FAT16 the root folder is a fixed area directly before the data area, so its start is
    // found by stepping back over its 32-byte entries. 512 entries would take 32 sectors.
    unsigned long const root = firstData - Le16(l.boot.data() + 17) * 32 / 512;
    std::vector<unsigned char> const entry = ReadAt(image, root * 512ULL, 32);
    EXPECT_EQ(Field(entry, 0, 11), c.entry);
    // Attribute 0x08 marks the entry as the volume label rather than a file or folder.
    EXPECT_EQ(entry[11], 0x08);
    if (c.metaclusters == 1) ExpectStandardFAT(image, l.start, c.label);
    char label[32];
    // The answer is kAudioFAT32 although these volumes carry a FAT16 table, and the archive label
    // gets it too.
    EXPECT_EQ(fs->GetFileSystemType(3, label), FileSystem::kAudioFAT32);
    EXPECT_STREQ(label, c.label);
  }
  EXPECT_TRUE(log->Has("Drive 3 is a 3 metaCluster FAT32_AUDIO_VOL"));
}

// The storage engine's command path answers READ DEFECT DATA with a list
// of logical block addresses, or fails it.
class DefectStorage : public Storage {
 public:
  // Builds the reply as a 4-byte header, whose bytes 2 and 3 give the list's length in bytes,
  // followed by 4-byte addresses, high byte first. Five defects make 20 bytes, so the header ends
  // in 00 14 and the buffer must hold 24. Any other command returns 12, as does every command
  // while fail is set.
  int DoSCSI(unsigned char, unsigned char const* cdb, unsigned long count, void* data,
             unsigned char*, int, int) override {
    if (cdb[0] != 0x37 || fail) return 12;
    auto* out = static_cast<unsigned char*>(data);
    std::memset(out, 0, count & 0x7FFFF);
    unsigned const bytes = static_cast<unsigned>(4 * defects.size());
    out[2] = static_cast<unsigned char>(bytes >> 8);
    out[3] = static_cast<unsigned char>(bytes);
    for (size_t i = 0; i < defects.size(); ++i)
      for (int b = 0; b < 4; ++b)
        out[4 + 4 * i + static_cast<size_t>(b)] =
            static_cast<unsigned char>(defects[i] >> (8 * (3 - b)));
    return 0;
  }
  std::vector<unsigned long> defects;
  bool fail = false;
};

TEST_F(VolumeInitTest, DriveDefectsAreMarkedBadAndTheVolumeIsLeftMounted) {
  DefectStorage storage;
  // Puts the globals back even when an ASSERT leaves the test early. It is declared after storage
  // and so is destroyed before it, which clears theStorage while the object it points to still
  // exists.
  struct Restore {
    int defects = FILESCSI_defectsFlag;
    ~Restore() {
      FILESCSI_defectsFlag = defects;
      theStorage = nullptr;
    }
  } restore;
  theStorage = &storage;
  std::string const image = ImageDisk(3, 600 * kMB);
  // First without the defect switch: the layout, and no marks.
  ASSERT_EQ(fs->Initialize(3, 3, 32768, "!MORVU!", nullptr, 0, 0, 1), 0) << log->Text();
  FileVolume* v = fs->Volume(3);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsMounted());
  EXPECT_EQ(v->BadClusterCount(), 0u);
  Layout const l = Read(image);
  unsigned long const spc = l.boot[13];
  unsigned long const fat = l.start + Le16(l.boot.data() + 14);
  unsigned long const firstData =
      fat + 2 * Le16(l.boot.data() + 22) + Le16(l.boot.data() + 17) * 32 / 512;
  // Data clusters are numbered from 2. At 64 sectors each, cluster 5 begins 3 * 64 = 192 sectors
  // into the data area.
  auto sectorOf = [&](unsigned long cluster) { return firstData + (cluster - 2) * spc; };
  // First disk sector after the volume; the field at 32 is relative to the volume, so the start is
  // added.
  unsigned long const total = l.start + Le32(l.boot.data() + 32);

  FILESCSI_defectsFlag = 1;
  // Five defects that must come to two bad clusters. Sector 1 lies before the data area, two
  // addresses hit the second and last sectors of cluster 5 and count once though not adjacent in
  // the list, one hits cluster 40, and the last lies four clusters beyond the volume's end.
  storage.defects = {1, sectorOf(5) + 1, sectorOf(40), sectorOf(5) + spc - 1, total + 4 * spc};
  ASSERT_EQ(fs->Initialize(3, 3, 32768, "!MORVU!", nullptr, 0, 0, 1), 0) << log->Text();
  v = fs->Volume(3);
  ASSERT_TRUE(v->IsMounted());
  EXPECT_EQ(v->BadClusterCount(), 2u);
  EXPECT_TRUE(v->IsBadCluster(5));
  EXPECT_TRUE(v->IsBadCluster(40));
  EXPECT_FALSE(v->IsBadCluster(6));
  EXPECT_TRUE(log->Has("ID=3: 0005H primary+grown defects found"));
  EXPECT_TRUE(log->Has("0000H: LBA=00000001H (system area)"));
  EXPECT_TRUE(log->Has("(invalid cluster: suspect LBA?)"));
  EXPECT_TRUE(log->Has("ID=3: 0002H clusters marked as bad"));
  // On the disk: both table copies hold the bad mark, which fsck accepts.
  std::vector<unsigned char> const table = ReadAt(image, fat * 512ULL, 512);
  // FAT16 entries are two bytes wide, so cluster 5 is at byte 10 of the table and cluster 40 at
  // byte 80.
  EXPECT_EQ(Le16(table.data() + 2 * 5), 0xFFF7u);
  EXPECT_EQ(Le16(table.data() + 2 * 40), 0xFFF7u);
  std::vector<unsigned char> const copy =
      ReadAt(image, (fat + Le16(l.boot.data() + 22)) * 512ULL, 512);
  EXPECT_EQ(Le16(copy.data() + 2 * 5), 0xFFF7u);
  // Mounted once: one unmount frees it.
  EXPECT_EQ(v->Unmount(0), 0);
  EXPECT_FALSE(v->IsMounted());
  ExpectStandardFAT(image, l.start, "!MORVU!");

  // A drive that cannot list its defects is initialised without marks.
  storage.fail = true;
  ASSERT_EQ(fs->Initialize(3, 3, 32768, "!MORVU!", nullptr, 0, 0, 1), 0) << log->Text();
  v = fs->Volume(3);
  EXPECT_TRUE(v->IsMounted());
  // The marks of the previous run are gone as well: initialising again writes the tables anew, and
  // no defect list came in to mark them.
  EXPECT_EQ(v->BadClusterCount(), 0u);
}

TEST_F(VolumeInitTest, MetaclusterFAT32RootTakesAWholeUnit) {
  std::string const image = ImageDisk(4, 2200 * kMB);
  ASSERT_EQ(fs->Initialize(4, 3, 131072, "!MORVU!", nullptr, 0, 0, 3), 0) << log->Text();
  Layout const l = Read(image);
  EXPECT_EQ(Field(l.boot, 3, 8), "ZOVIDO03");
  EXPECT_EQ(l.boot[13], 64);  // 32 KB whatever the audio cluster size
  EXPECT_EQ(Field(l.boot, 82, 8), "FAT32   ");
  unsigned long const fat = l.start + Le16(l.boot.data() + 14);
  unsigned long const perFAT = Le32(l.boot.data() + 36);
  // 192 is one allocation unit, three raw clusters of 64 sectors.
  EXPECT_EQ((fat + 2 * perFAT) % 192, 0u);
  std::vector<unsigned char> const table = ReadAt(image, fat * 512ULL, 24);
  EXPECT_EQ(Le32(table.data() + 8), 3u);  // raw 2 -> 3 -> 4 -> end
  EXPECT_EQ(Le32(table.data() + 12), 4u);
  EXPECT_EQ(Le32(table.data() + 16), 0x0FFFFFFFu);
  // Raw cluster 5 is free, so the root's chain covers exactly one unit, raw 2 to 4.
  EXPECT_EQ(Le32(table.data() + 20), 0u);
  std::vector<unsigned char> const info = ReadAt(image, (l.start + 1) * 512ULL, 512);
  // One more than the highest raw cluster number, since numbering starts at 2. With raw = 100
  // there are 98 data clusters, 2 to 99. The formula below gives (33 - 3) * 3 + (100 - 95) = 95,
  // which is those 98 less the root's three.
  unsigned long const raw = (Le32(l.boot.data() + 32) + 32 - (fat + 2 * perFAT)) / 64 + 2;
  // Free raw clusters: all units but 0, 1 and the root's, and the raw
  // clusters behind the last whole unit (units cover raw 2 to raw / 3 * 3 - 5).
  EXPECT_EQ(Le32(info.data() + 488), (raw / 3 - 3) * 3 + (raw - (raw / 3 * 3 - 4)));
  char label[32];
  EXPECT_EQ(fs->GetFileSystemType(4, label), FileSystem::kAudioFAT32);
}

TEST_F(VolumeInitTest, ForcedFATVersions) {
  struct Case {
    // The low byte picks the row of the format table, 3 in each case, and the next byte forces the
    // version: 4, 3 and 1 give the names FAT32, FAT20 and FAT12.
    int format;
    unsigned char type;
    char const* system;
    // The first two table entries, whose length depends on the entry width: 8 bytes for FAT32, 5
    // for 20-bit entries and 3 for FAT12. In the last two cases one more zero byte shows that the
    // entry after them is free.
    std::vector<unsigned char> head;
  };
  Case const cases[] = {
      {0x0403, 0x0B, "FAT32   ", {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}},
      {0x0303, 6, "FAT20   ", {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
      {0x0103, 1, "FAT12   ", {0xF8, 0xFF, 0xFF, 0x00}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.system);
    std::string const image = ImageDisk(5, 300 * kMB);
    ASSERT_EQ(fs->Initialize(5, c.format, 32768, "!MORVU!", nullptr, 0, 0, 1), 0) << log->Text();
    Layout const l = Read(image);
    EXPECT_EQ(l.mbr[446 + 4], c.type);
    bool const fat32 = c.type == 0x0B;
    EXPECT_EQ(Field(l.boot, fat32 ? 82 : 54, 8), c.system);
    unsigned long const fat = l.start + Le16(l.boot.data() + 14);
    std::vector<unsigned char> const table = ReadAt(image, fat * 512ULL, c.head.size());
    EXPECT_EQ(table, c.head);
    // The version's cluster limit bounds the volume (FAT12: 4078 clusters).
    if (c.type == 1) {
      // The sector count is in the 16-bit field or the 32-bit one with the other zero, so their
      // sum is the total. The limit is 4078 * 64 + 200 = 261,192 sectors, the 200 leaving room for
      // the areas ahead of the data, while the image has 614,400.
      EXPECT_LE(Le16(l.boot.data() + 19) + Le32(l.boot.data() + 32), 4078u * 64 + 200);
    }
  }
}

TEST_F(VolumeInitTest, HeadsFollowTheDiskSize) {
  struct Case {
    unsigned long long sectors;
    unsigned heads;
  };
  // The two sizes lie on either side of the limit: 0x200000 sectors of 512 bytes is exactly 1 GB,
  // and the other disk is one sector smaller.
  for (Case const c : {Case{0x1FFFFF, 64}, Case{0x200000, 128}}) {
    auto* disk = new SparseDisk(6, c.sectors);
    SCSI::InstallDevice(6, disk);
    fs->ResetVolume(6);
    ASSERT_EQ(fs->Initialize(6, 3, 32768, "!MORVU!", nullptr, 0, 0, 1), 0);
    EXPECT_EQ(Le16(disk->Block(32).data() + 26), c.heads) << c.sectors;
    // Initialize also stores the head count in the shared format table, so the row holds the
    // values of the latest disk.
    EXPECT_EQ(M_FormatSizes[3].heads, c.heads);
  }
}

TEST_F(VolumeInitTest, DiskTooBigForClusterNumbersIsCut) {
  auto* disk = new SparseDisk(7, 0x12000000ULL);  // more sectors than cluster numbers
  SCSI::InstallDevice(7, disk);
  fs->ResetVolume(7);
  // With 512-byte clusters a cluster is one sector, so the disk's 0x12000000 sectors would need as
  // many clusters, more than the 0x0FFFFFFF that the numbers allow.
  ASSERT_EQ(fs->Initialize(7, 3, 512, "!MORVU!", nullptr, 0, 0, 1), 0);
  EXPECT_TRUE(log->Has("***INIT: DISK IS TOO BIG: 12000000h CLUSTERS!"));
  EXPECT_TRUE(log->Has("***      LIMITING TO 0fffffffh CLUSTERS"));
  std::vector<unsigned char> const boot = disk->Block(32);
  EXPECT_LE(Le32(boot.data() + 32) + 32, 0x0FFFFFFFul);
  // The lower bound keeps the cut tight: rounding to a cylinder and the first track may cost a
  // little, but less than 0x100000 sectors.
  EXPECT_GT(Le32(boot.data() + 32), 0x0FF00000ul);
}

// ---- the system files ------------------------------------------------------------------------

TEST_F(VolumeInitTest, SystemFolderSizesTheReservedAreaAndIsTransferred) {
  // 10000 bytes fill 19 sectors and part of a 20th, so both the rounding up and the padding of the
  // last sector are exercised.
  std::string loader(10000, 0);
  for (size_t i = 0; i < loader.size(); ++i) loader[i] = static_cast<char>(i * 7 + 1);
  loader[0] = static_cast<char>(0xEB);
  std::string partCode(512, 0);
  for (size_t i = 0; i < partCode.size(); ++i) partCode[i] = static_cast<char>(0xA0 + i % 16);
  MakeHostFile(Host("home/sys/BOOTLOAD.386"), loader);
  MakeHostFile(Host("home/sys/BOOTPART.386"), partCode);

  std::string const image = ImageDisk(1, 320 * kMB);
  ASSERT_EQ(fs->Initialize(1, 3, 32768, "FAT32", "C:/boot/home/sys", -1, 1, 1), 0) << log->Text();
  Layout const l = Read(image);
  EXPECT_EQ(Le16(l.boot.data() + 14), 32u);  // 20 sectors of loader + 12
  // The partition code is copied only as far as byte 435, where the text checked in the export
  // test begins. Its own pattern would put 0xAD at byte 445, so the 0xBA found there shows that
  // the copy stopped in time.
  EXPECT_TRUE(Field(l.mbr, 0, 435) == partCode.substr(0, 435));
  EXPECT_EQ(l.mbr[445], 0xBA);  // the table stays
  EXPECT_EQ(l.mbr[446 + 4], 6);
  // Sector 0 keeps the volume's own fields between the jump and the code.
  EXPECT_EQ(Field(l.boot, 0, 3), loader.substr(0, 3));
  EXPECT_EQ(Field(l.boot, 3, 8), "MSWIN4.1");
  // Bytes 3 to 61 hold the volume's parameters and the loader's code resumes at 62. 448 bytes from
  // there end at 510, just before the two signature bytes.
  EXPECT_TRUE(Field(l.boot, 62, 448) == loader.substr(62, 448));
  std::vector<unsigned char> const rest = ReadAt(image, (l.start + 1) * 512ULL, 19 * 512);
  std::string padded = loader;
  // The loader's last 240 bytes up to 10240 are expected as zeros, so leftovers behind its end
  // would be noticed.
  padded.resize(20 * 512, 0);
  EXPECT_TRUE(Field(rest, 0, 19 * 512) == padded.substr(512, 19 * 512));
  EXPECT_TRUE(log->Has("System[1]: Transfer complete."));
  ExpectStandardFAT(image, l.start, "FAT32");
}

TEST_F(VolumeInitTest, MissingBootLoaderIsLoggedAndLeavesTheReservedArea) {
  std::string const image = ImageDisk(1, 320 * kMB);
  // The error is returned even though the volume has been laid out in full: fsck and mtools accept
  // it below, and only the loader is absent.
  EXPECT_EQ(fs->Initialize(1, 3, 32768, "FAT32", "C:/boot/home/none", -1, 1, 1),
            ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(log->Has("SysInit: Can't find boot loader [C:/boot/home/none\\BOOTLOAD.386]"));
  Layout const l = Read(image);
  EXPECT_EQ(Le16(l.boot.data() + 14), 1u);
  ExpectStandardFAT(image, l.start, "FAT32");
}

// ---- media without a partition table ----------------------------------------------------------

TEST_F(VolumeInitTest, PlainFAT32DVDRAMIsWrittenWithoutPartitionTable) {
  sim::ImageTarget::Options dvd;
  dvd.deviceType = SCSIDevice::kOptical;
  dvd.blockLength = 2048;
  dvd.vendor = "MATSHITA";
  dvd.product = "LF-D200";
  std::string const image = ImageDisk(8, 2400 * kMB, dvd);
  ASSERT_EQ(fs->Initialize(8, 3, 32768, "FAT32", nullptr, -1, 1, 1), 0) << log->Text();
  // There is no partition entry to follow, so the boot sector is read from the very start, and a
  // full 2048-byte sector of it.
  std::vector<unsigned char> const boot = ReadAt(image, 0, 2048);
  EXPECT_EQ(boot[0], 0xEB);
  EXPECT_EQ(Field(boot, 3, 8), "MSWIN4.1");
  EXPECT_EQ(Le16(boot.data() + 11), 2048u);
  // 16 sectors of 2048 bytes are the same 32 KB cluster as 64 sectors of 512.
  EXPECT_EQ(boot[13], 16);
  EXPECT_EQ(Field(boot, 82, 8), "FAT32   ");
  EXPECT_EQ(Le16(boot.data() + 48), 0xFFFFu);  // no free-space sector with 2 KB sectors
  // The free-space sector number 0xFFFF is this layout's own "none", which
  // fsck.vfat would "correct"; mtools reads the volume as it is.
  platform::RunResult dir = Tool("/usr/bin/mdir", {"-i", image, "::"});
  EXPECT_TRUE(dir.Succeeded()) << dir.output << dir.errors;
  EXPECT_NE(dir.output.find("Volume in drive : is FAT32"), std::string::npos) << dir.output;
  MakeHostFile(temp + "/sample.txt", "take");
  EXPECT_TRUE(
      Tool("/usr/bin/mcopy", {"-i", image, temp + "/sample.txt", "::SAMPLE.TXT"}).Succeeded());
  platform::RunResult back = Tool("/usr/bin/mtype", {"-i", image, "::SAMPLE.TXT"});
  EXPECT_EQ(back.output, "take");
}

// ---- refusals and failures
// -----------------------------------------------------------------------

TEST_F(VolumeInitTest, RefusalsWriteNothing) {
  struct Case {
    char const* what;
    int id, format;
    char const* label;
    int metaclusters;
    unsigned long blocks;
    int expected;
  };
  // Metaclusters of 99 pass the value check and 100 do not. A unit of 99 * 64 = 6336 sectors then
  // fails for space: aligned data could start no earlier than 6336, leaving 1856 of 8192 sectors.
  // The 2000-sector disk is smaller than one cylinder of 64 * 32 = 2048.
  Case const cases[] = {
      {"format row 5", 1, 5, "FAT32", 1, 0x100000, B_BAD_VALUE},
      {"format third byte", 1, 0x10003, "FAT32", 1, 0x100000, B_BAD_VALUE},
      {"label of 12", 1, 3, "ABCDEFGHIJKL", 1, 0x100000, B_BAD_VALUE},
      {"metaclusters 100", 1, 3, "!MORVU!", 100, 0x100000, B_BAD_VALUE},
      {"metaclusters -1", 1, 3, "!MORVU!", -1, 0x100000, B_BAD_VALUE},
      {"tiny disk", 1, 3, "FAT32", 1, 100, ERR_DISK_FULL},
      {"less than a cylinder", 1, 3, "FAT32", 1, 2000, ERR_DISK_FULL},
      {"unit larger than the data area", 1, 3, "!MORVU!", 99, 8192, ERR_DISK_FULL},
      {"floppy row on a small disk", 1, 1, "FLOPPY", 1, 2000, ERR_DISK_FULL},
      {"host drive", 13, 3, "FAT32", 1, 0x100000, ERR_NO_VOLUME},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto* disk = new SparseDisk(1, c.blocks);
    SCSI::InstallDevice(1, disk);
    fs->ResetVolume(1);
    // The test disk sits at id 1 whatever id the case names, so the host drive case also shows
    // that a refusal for 13 leaves another drive untouched.
    EXPECT_EQ(fs->Initialize(c.id, c.format, 32768, c.label, nullptr, -1, c.metaclusters == 1,
                             c.metaclusters),
              c.expected);
    EXPECT_EQ(disk->writes, 0);
  }
}

TEST_F(VolumeInitTest, WriteProtectedOrMissingDrive) {
  sim::ImageTarget::Options locked;
  locked.writeProtected = true;
  std::string const image = ImageDisk(2, 64 * kMB, locked);
  EXPECT_EQ(fs->Initialize(2, 3, 32768, "FAT32", nullptr, -1, 1, 1), ERR_WRITE_PROTECTED);
  CountingReporter reporter(0);
  EXPECT_EQ(fs->Format(2, 3, 32768, "FAT32", nullptr, &reporter), ERR_WRITE_PROTECTED);
  // Write protection is found before the reporter is asked, so nobody is asked to confirm a format
  // that cannot be done.
  EXPECT_TRUE(reporter.calls.empty());
  EXPECT_FALSE(log->Has("SectorsPerCluster"));
  EXPECT_EQ(ReadAt(image, 0, 512), std::vector<unsigned char>(512, 0));
  // No drive at the id: the drive check's answer.
  EXPECT_EQ(fs->Initialize(4, 3, 32768, "FAT32", nullptr, -1, 1, 1), ERR_NO_SCSI_DEVICE);
}

TEST_F(VolumeInitTest, InternalTargetFailureIsRetriedOnceAfterARescan) {
  auto* disk = new FailingDisk(3, 0x100000);
  SCSI::InstallDevice(3, disk);
  fs->ResetVolume(3);
  // The first write fails and the retry succeeds because FailingDisk fails just once, so the
  // caller sees 0 and the disk holds a complete layout.
  EXPECT_EQ(fs->Initialize(3, 3, 32768, "FAT32", nullptr, -1, 1, 1), 0);
  EXPECT_TRUE(log->Has("***Got an internal target failure for ID=3...trying SCSI Reset..."));
  EXPECT_EQ(disk->Block(0)[446 + 4], 6);
  EXPECT_EQ(disk->Block(32)[0], 0xEB);
  // Any other failure is returned at once and nothing further is written.
  disk->failNext = true;
  disk->senseKey = 0x03;
  disk->senseCode = 0x11;
  int const before = disk->writes;
  EXPECT_EQ(fs->Initialize(3, 3, 32768, "FAT32", nullptr, -1, 1, 1), ERR_FILE_WRITE);
  // A failed write is not counted by the disk, so an unchanged count means that no later write got
  // through.
  EXPECT_EQ(disk->writes, before);
  // Still 1 from the first half of the test: the second failure did not take the retry path.
  EXPECT_EQ(log->Count("internal target failure"), 1);
}

// ---- Format ------------------------------------------------------------------------------------

TEST_F(VolumeInitTest, FormatAsksTheReporterFirst) {
  auto* disk = new SparseDisk(1, 0x100000);
  SCSI::InstallDevice(1, disk);
  fs->ResetVolume(1);
  CountingReporter cancel(32);
  // Format hands the reporter's nonzero answer back unchanged, after a single call and before
  // anything is written.
  EXPECT_EQ(fs->Format(1, 3, 32768, "!MORVU!", nullptr, &cancel), 32);
  ASSERT_EQ(cancel.calls.size(), 1u);
  EXPECT_EQ(cancel.calls[0], std::make_pair(100, 2));
  EXPECT_EQ(disk->writes, 0);
  // The disk has 0x100000 sectors, so this shows that a cancelled format has not put the disk's
  // size into the shared table row.
  EXPECT_EQ(M_FormatSizes[3].totalSectors, 0x200000u);

  CountingReporter go(0);
  EXPECT_EQ(fs->Format(1, 3, 32768, "!MORVU!", nullptr, &go), 0);
  std::vector<unsigned char> const sector = disk->Block(32);
  unsigned char const* boot = sector.data();
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(boot) + 3, 8), "MORVU5.0");
  // Reserved 0: padded so that the data area starts on a cluster boundary.
  unsigned long const firstData = 32 + Le16(boot + 14) + 2 * Le16(boot + 22) + 32;
  // Both 32s in the sum are sectors: the first track before the volume, and the root folder's 512
  // entries of 32 bytes.
  EXPECT_EQ(firstData % 64, 0u);
}

}  // namespace

}  // namespace volume_init_test
