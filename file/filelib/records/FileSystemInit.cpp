// Laying a new FAT file system on a drive: geometry, cluster size and FAT
// version, the partition sector and the boot sector; the drive's volume
// object then writes its empty tables, the root folder and the system files.
#include "file/filelib/records/FileSystemInit.h"

#include <cstdio>
#include <cstring>

#include "ClusterID.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Errors.h"

FormatSize M_FormatSizes[kFormatSizeCount] = {
    {79, 2, 9, 0xF9, 512, 2, 1440, 112},         {79, 2, 18, 0xF0, 512, 2, 2880, 112},
    {81, 2, 21, 0xF0, 512, 2, 3444, 112},        {255, 64, 32, 0xF8, 512, 64, 0x200000, 512},
    {255, 64, 32, 0xF8, 512, 64, 0x200000, 512},
};

namespace {

constexpr int kHardDiskRow = 3;
constexpr unsigned long kDefaultTotal = 0x200000;
constexpr int kLabelWidth = 11;
constexpr int kMaxMetaclusters = 99;  // two digits in the OEM name
// Other systems tell the FAT width by the data cluster count alone: below
// 4085 FAT12, below 65525 FAT16, else FAT32.
constexpr unsigned long kMinFAT16Clusters = 4085;
constexpr unsigned long kMinFAT32Clusters = 65525;

int WidthOtherSystemsRead(unsigned long dataClusters) {
  if (dataClusters < kMinFAT16Clusters) return 0;
  if (dataClusters < kMinFAT32Clusters) return 1;
  return 3;
}

bool IsPowerOfTwo(unsigned long v) { return v != 0 && (v & (v - 1)) == 0; }

// The row of a format: the second byte (a forced FAT version) cleared.
int FormatRow(int format) { return format & ~0xFF00; }

unsigned char PartitionType(int version) {
  if (version == 0) return 1;
  if (version == 3) return 0x0B;
  return 6;
}

// A hard disk's geometry from the drive itself: its sectors, the cluster size
// asked for or the one a standard FAT32 or metaclusters need, and the FAT width
// the size gives. 0, or why the drive cannot take the format.
int SizeHardDisk(FileSystem& fs, int id, unsigned uid, FormatSize& size, int clusterBytes,
                 int standardFAT32, int metaclusters, int& version, bool& bySize) {
  size.totalSectors = kDefaultTotal;
  size.bytesPerSector = 512;
  unsigned long total = kDefaultTotal;
  unsigned long bytesPerSector = 512;
  unsigned long blocks = 0;
  unsigned short sectorSize = 512;
  int const status = SCSI::CheckDrive(uid, &blocks, &sectorSize, nullptr, nullptr);
  if (status != 0) {
    PrintError(status, "***INIT: Error checking drive");
    return status;
  }
  total = blocks;
  bytesPerSector = sectorSize;
  unsigned long spc =
      clusterBytes > 0 ? static_cast<unsigned long>(clusterBytes) / bytesPerSector : 0;
  if (standardFAT32 || metaclusters > 1) spc = 32768 / bytesPerSector;
  if (!IsPowerOfTwo(spc) || spc > 256) {
    Printf("***INIT: bad cluster size %d bytes\n", clusterBytes);
    return B_BAD_VALUE;
  }
  unsigned long long const limit = ClusterID::kClusterMask;
  if (total / spc > limit) {
    Printf("***INIT: DISK IS TOO BIG: %08lxh CLUSTERS!\n", total / spc);
    Printf("***      LIMITING TO %08llxh CLUSTERS\n", limit);
    total = static_cast<unsigned long>(limit * spc);
  }
  // The boot sector's total is 32 bits wide.
  if (total > 0xFFFFFFFFul) total = 0xFFFFFFFFul / spc * spc;
  size.totalSectors = static_cast<uint32_t>(total);
  size.bytesPerSector = static_cast<uint16_t>(bytesPerSector);
  size.sectorsPerCluster = static_cast<uint16_t>(spc);
  size.heads = total > 0x1FFFFF ? 128 : 64;
  size.sectorsPerTrack = 32;
  version = BootSector::DesiredFATVersion(total);
  bySize = true;
  if ((fs.IsDVD_RAM(id) || fs.IsBD_RE(id)) && (standardFAT32 || metaclusters > 1)) {
    version = 3;
    bySize = false;
  }
  return 0;
}

// The partition and boot sectors of a new file system of one FAT width.
struct BootLayout {
  FileSystem& fs;
  int id;
  unsigned short bytesPerSector;
  char const* systemFolder;
  int reservedSectors;
  unsigned long spt;
  unsigned long heads;
  unsigned long hidden;
  unsigned long total;
  FormatSize& size;
  char const* label;
  int metaclusters;
  bool pad;
  int standardFAT32;

  BootSector* operator()(int width) const {
    constexpr int kPathSize = FileSystem::kPathSize;
    BootSector* boot = BootSector::Create(id, width, bytesPerSector);
    if (boot == nullptr) return nullptr;

    unsigned reserved = boot->ReservedSectors();
    if (systemFolder != nullptr) {
      char path[kPathSize];
      std::snprintf(path, sizeof path, "%s\\%s", systemFolder, FileImage::Fname(0));
      long long const loaderBytes = fs.FileSize(path);
      if (loaderBytes >= 0) {
        unsigned const needed = static_cast<unsigned>((loaderBytes + 511) / 512) + 12;
        if (needed > reserved) reserved = needed;
      } else {
        Printf("SysInit: Can't find boot loader [%s]\n", path);
      }
    }
    if (static_cast<unsigned>(reservedSectors) > reserved)
      reserved = static_cast<unsigned>(reservedSectors);

    // The partition sector: one active entry from the first track to the
    // last whole cylinder.
    Partition* part = boot->Part();
    for (int n = 0; n < 4; ++n) part->Table(n).Clear();
    PartitionEntry entry = part->Table(0);
    entry.BootFlag(0x80);
    entry.SysType(PartitionType(width));
    boot->SectorsPerTrack(static_cast<unsigned>(spt));
    boot->HeadCount(static_cast<unsigned>(heads));
    unsigned short cylinder = 0, head = 0, sector = 0;
    boot->MapBIOSSector(hidden, &cylinder, &head, &sector);
    entry.BeginHead(static_cast<unsigned char>(head));
    entry.BeginCyl(cylinder);
    entry.BeginSect(static_cast<unsigned char>(sector));
    size.totalSectors = static_cast<uint32_t>(total);
    boot->MapBIOSSector(total - 1, &cylinder, &head, &sector);
    entry.EndHead(static_cast<unsigned char>(head));
    entry.EndCyl(cylinder);
    entry.EndSect(static_cast<unsigned char>(sector));
    entry.BeginRelSect(hidden);
    entry.TotalSects(total - hidden);
    part->TableType(Partition::kExtTable);
    part->OEMName("MORVU5.0");
    part->BootID(0xAA55);

    // The boot sector.
    boot->ExtBootID(0x29);
    boot->BytesPerSector(bytesPerSector);
    boot->SectorsPerCluster(size.sectorsPerCluster);
    Printf("SectorsPerCluster %d\n", static_cast<int>(size.sectorsPerCluster));
    boot->ReservedSectors(reserved);
    boot->FATCount(2);
    boot->RootDirEntries(size.rootEntries);
    boot->OldTotalSectors(0);
    boot->MediaDescriptor(size.mediaDescriptor);
    boot->SectorsPerFAT(1);
    boot->SectorsPerTrack(static_cast<unsigned>(spt));
    boot->HeadCount(static_cast<unsigned>(heads));
    boot->HiddenSectors(hidden);
    boot->TotalSectors(total - hidden);
    boot->DriveNumber(FileSystem::VolumeToBIOS(id));
    boot->VolumeLabel(label);
    boot->MetaClusters(static_cast<unsigned>(metaclusters));
    boot->SetFATVersion(width, pad);
    boot->VolumeNumber((static_cast<unsigned long>(RTXTime::GetDOSDate(nullptr)) << 16) |
                       RTXTime::GetDOSTime(nullptr));
    boot->BootID(0xAA550000);
    if (standardFAT32) boot->OEMName("MSWIN4.1");
    if (metaclusters > 1) {
      char oem[24];
      std::snprintf(oem, sizeof oem, "ZOVIDO%02d", metaclusters);
      boot->OEMName(oem);
    }

    return boot;
  }
};

}  // namespace

int FileSystem::Initialize(int id, int format, int clusterBytes, char const* label,
                           char const* systemFolder, int reservedSectors, int standardFAT32,
                           int metaclusters) {
  RTXSemaphoreBlock lock(syncSem);
  if (IsSCSI(id) && SCSI::IsTapeWriteProtected(static_cast<unsigned>(id)))
    return ERR_WRITE_PROTECTED;

  // Refusals, before anything is touched.
  if (!IsSCSI(id)) {
    // Only the SCSI and ATAPI drives have a sector path here.
    Printf("***INIT: ID=%d has no drive to initialize\n", id);
    return ERR_NO_VOLUME;
  }
  int const row = FormatRow(format);
  if (row < 0 || row >= kFormatSizeCount) {
    Printf("***INIT: unknown format %04xh\n", static_cast<unsigned>(format));
    return B_BAD_VALUE;
  }
  if (label == nullptr) label = "";
  if (std::strlen(label) > static_cast<size_t>(kLabelWidth)) {
    Printf("***INIT: volume label [%s] is longer than %d characters\n", label, kLabelWidth);
    return B_BAD_VALUE;
  }
  if (metaclusters == 0) metaclusters = 1;
  if (metaclusters < 0 || metaclusters > kMaxMetaclusters) {
    Printf("***INIT: bad metacluster count %d\n", metaclusters);
    return B_BAD_VALUE;
  }

  unsigned const uid = static_cast<unsigned>(id);
  bool const pad = reservedSectors >= 0;
  if (!pad) reservedSectors = 0;
  int version = 0;
  bool bySize = false;  // the width comes from the size rule alone
  FormatSize& size = M_FormatSizes[row];

  if (row == kHardDiskRow) {
    int const status = SizeHardDisk(*this, id, uid, size, clusterBytes, standardFAT32, metaclusters,
                                    version, bySize);
    if (status != 0) return status;
  } else {
    // A floppy layout on a SCSI drive: the drive must hold all of it.
    unsigned long blocks = 0, blockLength = 0;
    int const status = SCSI::GetDriveSize(uid, &blocks, &blockLength);
    if (status != 0) return status;
    if (blockLength != size.bytesPerSector || blocks < size.totalSectors) {
      Printf("***INIT: DISK IS TOO SMALL: %08lxh SECTORS\n", blocks);
      return ERR_DISK_FULL;
    }
  }

  int const forced = (format >> 8) & 0xFF;
  if (forced >= 1 && forced <= 4) {
    version = forced - 1;
    bySize = false;
  }
  unsigned short const bytesPerSector = size.bytesPerSector;
  unsigned long const spt = size.sectorsPerTrack;
  unsigned long const heads = size.heads;
  unsigned long const hidden = spt;
  unsigned long const perCylinder = spt * heads;
  unsigned long const total = size.totalSectors / perCylinder * perCylinder;
  if (total <= hidden) {
    Printf("***INIT: DISK IS TOO SMALL: %08lxh SECTORS\n",
           static_cast<unsigned long>(size.totalSectors));
    return ERR_DISK_FULL;
  }

  BootLayout const layOut{
      *this,  id,    bytesPerSector, systemFolder, reservedSectors, spt, heads,
      hidden, total, size,           label,        metaclusters,    pad, standardFAT32};
  BootSector* boot = layOut(version);
  // A width the cluster count does not give would be read as another by
  // every other system (the size rule looks at the disk before the cut to
  // whole cylinders and before the tables take their share).
  if (boot != nullptr && bySize) {
    int const read = WidthOtherSystemsRead(boot->TotalDataSectors() / boot->SectorsPerCluster());
    if (read != version) {
      delete boot;
      version = read;
      boot = layOut(version);
    }
  }
  if (boot == nullptr) return ERR_NO_MEMORY;

  // The tables must leave room for the root folder and at least one more
  // allocation unit.
  unsigned long const unitSectors =
      static_cast<unsigned long>(boot->SectorsPerCluster()) * boot->MetaClusters();
  if (boot->TotalDataSectors() / unitSectors < 2) {
    Printf("***INIT: DISK IS TOO SMALL: %08lxh SECTORS\n", total);
    delete boot;
    return ERR_DISK_FULL;
  }

  bool const noPartition = (IsDVD_RAM(id) || IsBD_RE(id)) && standardFAT32;
  int status = boot->Write(noPartition);
  if (status != 0 && SCSI::LastSenseKey() == 0x0B && SCSI::LastSenseCode() == 0x44) {
    Printf("***Got an internal target failure for ID=%d...trying SCSI Reset...\n", id);
    SCSI::Scan();
    status = boot->Write(noPartition);
  }
  delete boot;

  if (status == 0) {
    if (FileVolume* volume = Volume(id)) {
      status = volume->Initialize(label, bytesPerSector);
      if (status == 0 && systemFolder != nullptr) status = volume->TransferSystem(systemFolder);
    }
  }
  return status;
}

int FileSystem::Format(int id, int format, int clusterBytes, char const* label,
                       char const* systemFolder, FormatReporter* reporter) {
  RTXSemaphoreBlock lock(syncSem);
  if (IsSCSI(id) && SCSI::IsTapeWriteProtected(static_cast<unsigned>(id)))
    return ERR_WRITE_PROTECTED;
  int const row = FormatRow(format);
  if (row == kHardDiskRow) M_FormatSizes[row].totalSectors = kDefaultTotal;
  if (reporter != nullptr) {
    int const answer = reporter->Progress(100, 2);
    if (answer != 0) return answer;
  }
  return Initialize(id, format, clusterBytes, label, systemFolder, 0, 0, 1);
}
