// The volume of every FAT drive the recorder sees.
#include "file/filelib/audio/Fat32Volume.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <new>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTime.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/codepage/CodePage.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSICommand.h"
#include "file/filelib/audio/RecordFileSize.h"
#include "file/scsi/SCSI.h"
#include "file/filelib/audio/LittleEndian.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/SystemPaths.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"

// One volume class serves drives whose files live in a folder of the host system and SCSI drives
// whose FAT structures it reads and writes itself. For the latter, Mount builds the boot sector,
// the table and the root folder in that order, as each is needed to read the next, and Unmount
// deletes them in reverse. Mounts are counted, so the structures live until the last user lets go
// or an unmount is forced. Changes stay in memory until Update writes links, then folders, then
// freed clusters. The floppy is left to the platform's own file system and tracked by
// floppyMounted. State shared between tasks is guarded by the file system's SyncSem.
int MORVU_maxFileSize = 0;

namespace {

// The folder of a host drive, as a system path.
std::string DefaultHostRoot(int id) {
  // These are starting values: AttachHostFolder replaces them once a platform volume is known. The
  // network drive begins at the boot folder until then.
  switch (id) {
    case FileSystem::kFloppyID: return "/boot/floppy";
    case FileSystem::kBootID:
    case FileSystem::kNetworkID: return "/boot";
    default: return std::string("/") + FileSystem::VolumeToLetter(id);
  }
}

constexpr char const* kFloppyDevice = "/dev/disk/floppy/raw";
constexpr off_t kFloppyBytes = 1457664;
constexpr int kFloppyTicks = 72;  // the drive's settling after a mount or an unmount

// A mount point for the floppy: the base folder when it can be made or is
// empty, else the first of base1, base2 ... that can be.
std::string FloppyMountFolder(char const* base) {
  // Tries /boot/floppy, /boot/floppy1 and so on up to /boot/floppy99 for that base. An empty
  // string means none could be used.
  for (int n = 0; n < 100; n++) {
    std::string const point = n == 0 ? base : base + std::to_string(n);
    std::string const host = platform::SystemPaths::ToHost(point);
    // Success means the folder was just made and so is empty. A folder that exists already fails
    // here and goes on to the emptiness test.
    if (platform::files::MakeFolder(host, 0777) == 0) return point;
    std::error_code ec;
    // With an error code argument is_empty does not throw; a folder that cannot be read counts as
    // not empty and the next number is tried.
    if (platform::files::IsFolder(host) && std::filesystem::is_empty(host, ec)) return point;
  }
  return {};
}

}  // namespace

// A mount of the floppy that the host made by itself is given up, so the
// medium has one mount only: any removable volume of the floppy's size.
void Fat32Volume::ReleaseHostFloppy() {
  BVolumeRoster roster;
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    // The capacity must match exactly, so removable media of other sizes are passed over.
    if (!volume.IsRemovable() || volume.Capacity() != kFloppyBytes) continue;
    BDirectory rootDir;
    BEntry entry;
    if (volume.GetRootDirectory(&rootDir) != B_OK || rootDir.GetEntry(&entry) != B_OK) continue;
    std::string const point = entry.SystemPath();
    // The volume's own mount point must not be taken for one made by the host.
    if (point.empty() || point == floppyMountPoint) continue;
    Printf("Floppy was mounted by BeOS.  Trying to unmount...");
    // Pending writes go out first and the drive gets time to settle before the unmount.
    platform::files::SyncAll();
    RTXTask::Sleep(kFloppyTicks);
    if (fs_unmount_volume(point.c_str(), 0) != B_OK) {
      Printf("Unable to unmount: >%s<", point.c_str());
    } else {
      Printf("Unmounted: %s", point.c_str());
      RTXTask::Sleep(kFloppyTicks);
      floppyMounted = false;
    }
    // The search ends at the first matching volume, whether or not its unmount worked.
    return;
  }
}

Fat32Volume::Fat32Volume(int id, int) : FileVolume(id) {
  match.UseLongName(1);
  // A SCSI volume touches no device here; its capacity is first asked for in Mount.
  if (!IsHostDrive()) return;
  hostRoot = DefaultHostRoot(id);
  if (id == FileSystem::kBootID) {
    std::string const root = platform::SystemPaths::BootFolder();
    // The drive is named after the last part of the boot folder: "/a/Disk" gives "Disk". Without a
    // slash, rfind gives npos, npos + 1 is 0, and the whole string is used.
    std::snprintf(volumeName, sizeof volumeName, "%s", root.substr(root.rfind('/') + 1).c_str());
  }
  GetCapacity();
}

Fat32Volume::~Fat32Volume() {
  // Forced, so that the structures go whatever the mount count is.
  Unmount(1);
  ClearFileListEntries();
}

// A refused folder leaves both hostRoot and volumeName as they were. A null name is stored as an
// empty one.
void Fat32Volume::AttachHostFolder(char const* systemRoot, char const* name) {
  if (!IsHostDrive() || systemRoot == nullptr) return;
  std::string const root = platform::SystemPaths::Normalize(systemRoot);
  // Only an absolute folder of the recorder's name space can be a drive's
  // folder; "/dev" is the device registry's.
  if (root.empty() || root[0] != '/' || root == "/dev" || root.rfind("/dev/", 0) == 0) return;
  hostRoot = root;
  std::snprintf(volumeName, sizeof volumeName, "%s", name != nullptr ? name : "");
}

// Turns a path with either kind of slash into a system path under hostRoot. The output is written
// only on success; otherwise the status of Resolve is returned.
int Fat32Volume::HostPath(char const* rest, std::string* systemPath) const {
  if (!IsHostDrive()) return ERR_NO_VOLUME;
  if (rest == nullptr || systemPath == nullptr) return B_BAD_VALUE;
  std::string path(rest);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string relative = path;
  // With hostRoot "/boot", both "\boot\a\b" and "/a/b" become "a/b", and "/boot" itself becomes an
  // empty relative path. A path without a leading slash is taken as relative already.
  if (!path.empty() && path[0] == '/') {
    // The slash is part of the comparison so that "/bootx/a" is not mistaken for something below
    // "/boot". For the root itself the position is held to the path's length, since substr throws
    // beyond the end.
    if (path == hostRoot || path.compare(0, hostRoot.size() + 1, hostRoot + "/") == 0)
      relative = path.substr(std::min(path.size(), hostRoot.size() + 1));
    else
      relative = path.substr(1);
    // "//x" and the like: still relative to the drive's folder.
    while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
  }
  std::string resolved;
  status_t const status = platform::SystemPaths::Resolve(hostRoot, relative, &resolved);
  if (status != B_OK) {
    Printf("Volume(FAT32): refused path %X:%s\n", static_cast<int>(volumeID), rest);
    return status;
  }
  *systemPath = resolved;
  return 0;
}

// ---- geometry -----------------------------------------------------------------------------

unsigned long Fat32Volume::BytesPerCluster() const {
  // Without a boot sector a size of 131072 bytes is assumed, so a nonzero answer does not prove
  // that the volume is mounted.
  if (bootSector == nullptr) return 0x20000;
  // The allocation unit: a whole metacluster on metacluster volumes.
  return bootSector->BytesPerCluster() * bootSector->MetaClusters();
}

int Fat32Volume::AudioMegaCount() const { return HasAudioMegaClusters() ? 3 : 1; }

bool Fat32Volume::HasAudioMegaClusters() const {
  return bootSector != nullptr && std::strncmp(bootSector->OEMName(), "DUZERE", 6) == 0;
}

bool Fat32Volume::IsNativeBWAV() const {
  return bootSector != nullptr && (bootSector->MetaClusters() >= 2 || HasAudioMegaClusters());
}

bool Fat32Volume::IsRFSAligned() const {
  return bootSector != nullptr && bootSector->RFSAlignedFlag();
}

unsigned long Fat32Volume::SamplesPerCluster() const {
  // A ratio of 0 or less gives no samples instead of a division by zero.
  int const ratio = FileSystem::ByteRatio();
  if (ratio <= 0) return 0;
  return BytesPerAudioCluster() / static_cast<unsigned long>(ratio);
}

unsigned long Fat32Volume::UnusedBytesPerCluster() const {
  // The rest of the rounded-down division: a cluster of 131072 bytes at 3 bytes per sample holds
  // 43690 samples, or 131070 bytes, and leaves 2 unused. With no valid ratio the whole cluster
  // counts as unused.
  return BytesPerAudioCluster() -
         SamplesPerCluster() * static_cast<unsigned long>(FileSystem::ByteRatio());
}

void Fat32Volume::Dump() const {
  Printf("\nFILE VOLUME\n");
  Printf("%-20s = %04xH\n", "VolumeID", static_cast<unsigned>(volumeID));
  if (bootSector != nullptr) bootSector->Dump();
  if (root != nullptr) root->Dump();
  if (table != nullptr) table->Dump(0, 0, nullptr, true);
}

// ---- mounting -----------------------------------------------------------------------------------

int Fat32Volume::MountSCSI() {
  unsigned const id = static_cast<unsigned>(volumeID);
  // The drive must be ready, checked and locked before its boot sector is read. An error returns
  // at once and leaves what was built so far; Mount then clears it with a forced Unmount.
  int status = SCSI::WaitForDevice(id, 30 * 1000000LL, 0, 1);
  // A drive without a medium is an ordinary state, so it is returned to the caller but not printed
  // as an error.
  if (status != 0 && status != ERR_WAITING_FOR_MEDIA)
    PrintError(status, "Volume(FAT32) Mount: Error waiting for device");
  if (status != 0) return status;
  unsigned long blocks = 0;
  unsigned short sectorSize = 512;
  int type = -1;
  int tags = 0;
  status = SCSI::CheckDrive(id, &blocks, &sectorSize, &type, &tags);
  PrintError(status, "Volume(FAT32) Mount: Error checking drive");
  if (status != 0) return status;
  SCSIDevice* device = SCSI::Device(id);
  // Among optical media only DVD-RAM, BD-RE and hard disks that show themselves as DVD go on; the
  // rest are refused before the disk is locked or read.
  if (type == SCSIDevice::kOptical && device != nullptr && !device->IsDVD_RAM() &&
      !device->IsBD_RE() && !device->IsHDMasqueradingAsDVD()) {
    Printf("Volume(FAT32): Skip mount of invalid DVD media on %x\n", static_cast<unsigned>(id));
    return ERR_INVALID_BOOT;
  }
  int locked = 0;
  status = SCSI::LockDisk(id, &locked, 1);
  PrintError(status, "Volume(FAT32) Mount: Error locking disk");
  if (status != 0) return status;
  status = BootSector::Read(volumeID, &bootSector, sectorSize);
  // A read can succeed and still yield no usable boot sector, which is turned into an error here
  // so that the code below may use the pointer freely.
  if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) status = ERR_INVALID_BOOT;
  PrintError(status, "Volume(FAT32) Mount: Error reading boot sector");
  if (status != 0) return status;
  // A disk shorter than its file system (an image cut short) would read
  // nothing past its end: it is not mounted, nothing is written to it.
  unsigned long long const needed =
      (static_cast<unsigned long long>(bootSector->FirstSector()) + bootSector->TotalSectors()) *
      bootSector->BytesPerSector();
  unsigned long long const held = static_cast<unsigned long long>(blocks) * sectorSize;
  // The file system's end is its first sector plus its length: 63 + 2000000 sectors of 512 bytes
  // need 1024032256 bytes, so a disk of 2000000 such blocks is 63 short and refused. The products
  // are made in 64 bits, as 32 would wrap at 4 GB. A block count of 0 means the size is unknown
  // and skips the test.
  if (blocks != 0 && needed > held) {
    Printf(
        "Volume(FAT32) Mount: the file system needs %llu MB, the disk holds %llu MB: the disk "
        "is cut short\n",
        needed >> 20, held >> 20);
    return ERR_INVALID_BOOT;
  }
  unsigned long const clusters =
      bootSector->TotalSectors() / static_cast<unsigned long>(bootSector->SectorsPerCluster());
  if (clusters > 0x0FFFFFFF) {
    Printf("***MOUNT: DISK IS TOO BIG: %08lxh CLUSTERS!\n", clusters);
    FILESCSI_driveTooLargeFlag = 1;
  }
  // The argument 0 leaves recovery allowed; NewFAT turns it on for audio volumes.
  status = NewFAT(0);
  if (status == 0) status = table->Read();
  PrintError(status, "Volume(FAT32) Mount: Error reading FAT");
  if (status != 0) return status;
  // The nothrow form gives null when memory runs out, which the next line reports as an error.
  root = new (std::nothrow) Directory(this, nullptr, nullptr, 0);
  status = root != nullptr ? root->Read() : ERR_NO_MEMORY;
  PrintError(status, "Volume(FAT32) Mount: Error reading root directory");
  return status;
}

int Fat32Volume::Mount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Such a drive counts as mounted without any work, in agreement with IsMounted.
  if (FileSystem::IsDOSHardDrive(volumeID)) {
    Printf("Volume(FAT32): Skip mount of BeOS volume %x\n", static_cast<unsigned>(volumeID));
    return 0;
  }
  // A forced mount drops everything held, so the structures are read from the disk again.
  if (force) {
    Unmount(1);
    mountCount = 0;
  }
  if (FileSystem::IsFloppy(volumeID)) {
    // The floppy is mounted by the platform's "dos" file system; the
    // volume reads nothing of it itself.
    if (!floppyMounted) ReleaseHostFloppy();
    if (!floppyMounted) {
      std::string const point = FloppyMountFolder("/boot/floppy");
      if (point.empty()) return -1;
      std::snprintf(floppyMountPoint, sizeof floppyMountPoint, "%s", point.c_str());
      hostRoot = point;
      if (fs_mount_volume(floppyMountPoint, kFloppyDevice, "dos", 0) != B_OK) return -1;
      Printf("mount floppy to %s", floppyMountPoint);
      RTXTask::Sleep(kFloppyTicks);
      floppyMounted = true;
    }
    return 0;
  }
  int status = 0;
  // Only the first mount reads the disk; later ones share its structures and raise the count.
  if (mountCount == 0) status = MountSCSI();
  GetCapacity();
  if (status != 0) {
    // Deletes whatever the failed mount had built and lets go of the disk lock. A mount that was
    // already counted cannot get here, since its status stays 0.
    Unmount(1);
    return status;
  }
  ++mountCount;
  // RECORD FILE SIZE: the 2 GB limit or 8 MB, as set at this mount.
  maxFileSize = MORVU_maxFileSize != 0 ? kSmallRecordFileSize : kDefaultMaxFileSize;
  if (bootSector != nullptr && !IsHostDrive()) {
    unsigned long blocks = 0;
    unsigned short sectorSize = bootSector->BytesPerSector();
    int type = -1, tags = 0;
    if (SCSIDevice* device = SCSI::Device(static_cast<unsigned>(volumeID)))
      device->VolumeLabel(bootSector->VolumeLabel());
    // The drive is asked again because the tag setting found in MountSCSI was not kept. If it does
    // not answer, the parameters stay unset but the mount still succeeds.
    if (SCSI::CheckDrive(static_cast<unsigned>(volumeID), &blocks, &sectorSize, &type, &tags) == 0)
      SCSI::SetDriveParameters(static_cast<unsigned>(volumeID), BytesPerCluster(), sectorSize, 0,
                               tags, AudioMegaCount());
  }
  return 0;
}

int Fat32Volume::NewFAT(int noRecovery) {
  // The old table goes first and its pointer is cleared, so a failure below leaves no table
  // instead of a dangling one.
  delete table;
  table = nullptr;
  // Recovery needs three things: a file system object, a volume it counts as audio, and a caller
  // that did not forbid it.
  recoveryFlag =
      theFileSystem != nullptr && theFileSystem->IsAudioVolume(volumeID) && noRecovery == 0 ? 1 : 0;
  // The versions 0 to 3 are the ones handled here. Others, or a missing boot sector, give the same
  // error as a failed allocation.
  if (bootSector == nullptr || bootSector->FATVersion() < 0 || bootSector->FATVersion() > 3)
    return ERR_NO_MEMORY;
  table = ::FAT::Create(this, recoveryFlag != 0);
  return table != nullptr ? 0 : ERR_NO_MEMORY;
}

int Fat32Volume::Initialize(char const* label, unsigned short sectorSize) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Empties the volume in place on the layout its boot sector already describes: the boot sector
  // is read here, not made. The old structures must go first, as they describe contents about to
  // be erased. This happens before the host drive test, so a refused host drive is unmounted too.
  Unmount(1);
  if (IsHostDrive()) return ERR_NO_VOLUME;
  unsigned const id = static_cast<unsigned>(volumeID);
  int locked = 0;
  int status = SCSI::LockDisk(id, &locked, 1);
  PrintError(status, "Volume(FAT32) Init: Error locking disk");
  if (status == 0) {
    status = BootSector::Read(volumeID, &bootSector, sectorSize);
    if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) {
      Printf("Volume(FAT32) Init: Failed due to invalid boot sector!\n");
      status = ERR_INVALID_BOOT;
    }
  }
  // The writers run one after the other only while the status is 0, and both rely on the boot
  // sector read above.
  if (status == 0) status = WriteEmptyTables();
  if (status == 0) status = WriteEmptyRoot(label);
  // Drops the boot sector used for writing on success and on failure alike. The lock taken above
  // is then released by hand.
  Unmount(1);
  if (locked) SCSI::UnlockDisk(id, 1);
  // The empty structures are read back by a mount, which holds the lock
  // from here on; the drive's defects are then marked in its table.
  if (status == 0) status = Mount(1);
  if (status == 0 && FILESCSI_defectsFlag) {
    MarkDefects();
    status = table->Write();
  }
  // A failure while marking or writing defects leaves the volume unmounted, not half prepared.
  if (status != 0) Unmount(1);
  return status;
}

void Fat32Volume::MarkDefects() {
  unsigned const id = static_cast<unsigned>(volumeID);
  // Needs a mounted volume, because the table and the boot sector are used unchecked below.
  ReadDefectsSCSI defects(1, 1, 1, kDefectRoom);
  // A drive that cannot list its defects is no error; nothing is marked.
  if (SCSI::Do(id, &defects) != 0) return;
  // The drive may report more defects than there was room for, so the loop is held to the entries
  // that were asked for.
  int const count = std::min(defects.LogicalDefectCount(), kDefectRoom);
  Printf("ID=%d: %04xH primary+grown defects found\n", volumeID, count);
  // Sectors of one cluster of the table's numbering.
  unsigned long const perCluster =
      static_cast<unsigned long>(bootSector->SectorsPerCluster()) * bootSector->MetaClusters();
  for (int i = 0; i < count; ++i) {
    unsigned long const lba = defects.LogicalDefect(i);
    if (lba < bootSector->FirstDataSector()) {
      Printf("%04xH: LBA=%08lxH (system area)\n", i, lba);
      continue;
    }
    // With 64 sectors per cluster and 4 metaclusters, perCluster is 256, and LBA 100000 falls in
    // raw cluster 390. LogicalCluster then turns that into the table's own numbering.
    unsigned long const cluster = table->LogicalCluster(lba / perCluster);
    // This also catches a raw cluster that lay below the data area and wrapped in the subtraction.
    if (!table->IsValidCluster(cluster)) {
      Printf("%04xH: LBA=%08lxH Cluster=%06lxH (invalid cluster: suspect LBA?)\n", i, lba, cluster);
      continue;
    }
    // Several defects can fall in one cluster; it needs marking only once.
    if (table->NextCluster(cluster) == table->BadValue()) continue;
    // The mark replaces whatever link the entry held, so this has to run on a freshly emptied
    // table, as it does from Initialize.
    table->SetNextCluster(cluster, table->BadValue());
    table->SetPrevCluster(cluster, table->BadValue());
  }
  Printf("ID=%d: %04lxH clusters marked as bad\n", volumeID, table->BadClusterCount());
}

namespace {

// Entries 0 and 1 of an empty table: end marks, the first byte the media
// descriptor.
void PutFirstEntries(unsigned char* table, int version, unsigned char media) {
  // The room for two entries of 12, 16, 20 or 32 bits: 24, 32, 40 and 64 bits make 3, 4, 5 and 8
  // bytes.
  int const bytes = version == 0 ? 3 : version == 1 ? 4 : version == 2 ? 5 : 8;
  std::memset(table, 0xFF, static_cast<size_t>(bytes));
  // A 32-bit entry uses its lower 28 bits only. Bytes 3 and 7 are the high bytes of the two
  // little-endian entries, so both become 0x0FFFFFFF.
  if (version == 3) table[3] = table[7] = 0x0F;
  // Must come after the fill, which would overwrite it. For version 3 and a media byte of 0xF8 the
  // table begins F8 FF FF 0F FF FF FF 0F.
  table[0] = media;
}

constexpr unsigned long kLastValue32 = 0x0FFFFFFF;
constexpr unsigned kZeroChunkSectors = 256;

}  // namespace

int Fat32Volume::WriteEmptyTables() {
  ::BootSector* boot = bootSector;
  unsigned const ss = boot->BytesPerSector();
  unsigned long const perFAT = boot->SectorsPerFAT();
  int const version = boot->FATVersion();
  std::vector<unsigned char> first(ss, 0);
  PutFirstEntries(first.data(), version, boot->MediaDescriptor());
  if (version == 3) {
    // The root folder's chain: the raw clusters of the first allocation
    // unit, linked in order.
    unsigned const n = boot->MetaClusters();
    // With 4 metaclusters, entry 2 points to 3, 3 to 4, 4 to 5, and 5 holds the end mark. With 1,
    // entry 2 is the end at once. The offset 4 * (2 + i) steps over the first two entries.
    for (unsigned i = 0; i < n; ++i)
      little_endian::Put32(first.data() + 4 * (2 + i), i + 1 == n ? kLastValue32 : 3 + i);
  }
  // Zero is the value of a free entry, so zeroed sectors are an empty table.
  std::vector<unsigned char> zeros(static_cast<size_t>(kZeroChunkSectors) * ss, 0);
  for (int copy = 0; copy < 2; ++copy) {
    unsigned long const start = boot->FirstFATSector(copy);
    // The first sector last: a copy is valid only once it is whole.
    for (unsigned long s = 1; s < perFAT;) {
      // A table of 600 sectors is cleared from sector 1 in pieces of 256, 256 and 87. The last
      // piece is cut so that it does not run into what follows the table.
      unsigned const count =
          static_cast<unsigned>(std::min<unsigned long>(kZeroChunkSectors, perFAT - s));
      int const status = WriteSectors(zeros.data(), start + s, count);
      if (status != 0) return status;
      s += count;
    }
    int const status = WriteSectors(first.data(), start, 1);
    if (status != 0) return status;
  }
  return 0;
}

int Fat32Volume::WriteEmptyRoot(char const* label) {
  ::BootSector* boot = bootSector;
  unsigned const ss = boot->BytesPerSector();
  unsigned long start = 0, sectors = 0;
  int status = 0;
  // A fixed root folder has a sector range of its own. Otherwise it is an ordinary chain beginning
  // at cluster 2, the one WriteEmptyTables has linked.
  if (boot->RootDirFixedFlag()) {
    start = boot->FirstDirSector();
    sectors = boot->RootDirSectors();
  } else {
    boot->RootDirCluster(2);
    // The new root cluster is written to the boot sector before the folder itself is laid out.
    status = boot->UpdateSector(0);
    if (status != 0) return status;
    start = boot->MapCluster(2);
    // The whole allocation unit is cleared, not just one raw cluster; old data left in the rest
    // would be read as directory entries.
    sectors = static_cast<unsigned long>(boot->SectorsPerCluster()) * boot->MetaClusters();
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(kZeroChunkSectors) * ss, 0);
  if (label != nullptr && label[0] != 0) {
    // The label entry: the first 8 characters as the name, the rest as the
    // extension, as the boot sector holds it (upper case).
    unsigned char* entry = buffer.data();
    char field[12];
    FileSystem::TextCopy(field, label, 11);
    std::memcpy(entry, field, 11);
    // The attribute for a volume label, which sets this entry apart from files and folders.
    entry[11] = 0x08;
    unsigned short const time = RTXTime::GetDOSTime(nullptr);
    unsigned short const date = RTXTime::GetDOSDate(nullptr);
    // Time at offset 22 and date at 24, each stored low byte first as the directory format asks.
    entry[22] = static_cast<unsigned char>(time);
    entry[23] = static_cast<unsigned char>(time >> 8);
    entry[24] = static_cast<unsigned char>(date);
    entry[25] = static_cast<unsigned char>(date >> 8);
  }
  for (unsigned long s = 0; s < sectors;) {
    unsigned const count =
        static_cast<unsigned>(std::min<unsigned long>(kZeroChunkSectors, sectors - s));
    status = WriteSectors(buffer.data(), start + s, count);
    if (status != 0) return status;
    // The label belongs in the first entry only. It is wiped after the first piece so that the
    // same buffer writes plain zeros from then on.
    if (s == 0) std::memset(buffer.data(), 0, 32);
    s += count;
  }
  if (!boot->RootDirFixedFlag()) {
    // Allocation units free after the root folder; the next free one.
    unsigned long const units = boot->NumClusters() / boot->MetaClusters();
    // Units 0 and 1 are not data and unit 2 is the root, so 25000 units leave 24997 free and 3 is
    // the next to try. The test keeps a tiny volume from wrapping below zero.
    status = boot->UpdateFreeSpace(units > 3 ? units - 3 : 0, 3);
  }
  return status;
}

int Fat32Volume::TransferSystem(char const* path) {
  // No path means nothing to transfer, which counts as success.
  if (path == nullptr) return 0;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "System[%c]", DriveLetter());
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  FileImage images[FileImage::kSystemFileCount];
  char file[FileSystem::kPathSize];
  // Image 1 is the partition code and image 0 the loader. The buffer keeps the name last tried,
  // which the failure message prints.
  std::snprintf(file, sizeof file, "%s\\%s", path, FileImage::Fname(1));
  int status = theFileSystem->LoadFile(file, &images[1]);
  if (status == 0) {
    std::snprintf(file, sizeof file, "%s\\%s", path, FileImage::Fname(0));
    status = theFileSystem->LoadFile(file, &images[0]);
  }
  bool readHere = false;
  if (status == 0) status = HoldBootSector(&readHere);
  // The loader is counted in 512-byte blocks and the reserved area in sectors of the drive's size,
  // so the latter is converted: 32 sectors of 2048 bytes take 128 blocks.
  if (status == 0 && static_cast<unsigned>(images[0].BlockCount()) >
                         bootSector->ReservedSectors() * (bootSector->BytesPerSector() / 512u)) {
    Printf("%s: [load] loadSectors=%xH bootRes=%xH [DISK FULL?]\n", prefix,
           static_cast<unsigned>(images[0].BlockCount()), bootSector->ReservedSectors());
    status = ERR_DISK_FULL;
  }
  if (status == 0) {
    status = TransferSystem(images);
  } else {
    Printf("%s: sysPath=[%s] fname=%s Transfer failed [%s]\n", prefix, path, file,
           ErrorText(status));
  }
  // Lets go only of a boot sector read for this call; one that belongs to a mount stays.
  if (readHere) Unmount(1);
  return status;
}

int Fat32Volume::HoldBootSector(bool* readHere) {
  *readHere = false;
  // Leaves readHere false, which tells the caller that the boot sector belongs to someone else and
  // must not be dropped.
  if (bootSector != nullptr) return 0;
  if (IsHostDrive()) return ERR_NO_VOLUME;
  unsigned long blocks = 0, length = 0;
  int status = SCSI::GetDriveSize(static_cast<unsigned>(volumeID), &blocks, &length);
  if (status != 0) return status;
  status = BootSector::Read(volumeID, &bootSector, static_cast<unsigned short>(length));
  if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) status = ERR_INVALID_BOOT;
  if (status != 0) {
    // An invalid boot sector must not stay behind, because other methods take a non-null pointer
    // as usable.
    delete bootSector;
    bootSector = nullptr;
    return status;
  }
  *readHere = true;
  return 0;
}

int Fat32Volume::TransferSystem(FileImage const* images) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "System[%c]", DriveLetter());
  if (images == nullptr) return 0;
  // Called from the overload with a path, this finds the boot sector held already, so readHere
  // stays false and that caller does the unmount.
  bool readHere = false;
  int status = HoldBootSector(&readHere);
  if (status != 0) {
    Printf("%s: Transfer failed [%s]\n", prefix, ErrorText(status));
    return status;
  }
  ::BootSector* boot = bootSector;
  // A disk laid out without a partition table (boot sector at sector 0)
  // keeps it that way: its sector 0 is the boot sector.
  bool const partitioned = boot->Part() != nullptr && boot->Part()->GetValidEntry(0) >= 0;
  FileImage const& partition = images[1];
  FileImage const& loader = images[0];
  if (FileSystem::IsHardDrive(volumeID) && partitioned) {
    // An empty image is skipped without an error, so either part can be updated alone.
    if (partition.BlockCount() > 0) {
      Printf("%s: Updating partition table\n", prefix);
      boot->Part()->UpdateCode(partition.Block(0));
      status = boot->Part()->Write();
    } else {
      Printf("%s: NULL Partition table skipped!\n", prefix);
    }
  }
  if (status == 0 && loader.BlockCount() > 0) {
    Printf("%s: Updating boot loader\n", prefix);
    unsigned const ss = boot->BytesPerSector();
    // The loader's 512-byte blocks as sectors of the drive's size.
    std::vector<unsigned char> bytes(static_cast<size_t>(loader.BlockCount()) * 512 + ss, 0);
    for (int i = 0; i < loader.BlockCount(); ++i)
      std::memcpy(bytes.data() + static_cast<size_t>(i) * 512, loader.Block(i), 512);
    // Rounds up to whole sectors: 5 blocks are 2560 bytes, which need 2 sectors of 2048. The extra
    // sector of zeros in the buffer covers the part of the last sector that the loader does not
    // fill.
    unsigned n = (static_cast<unsigned>(loader.BlockCount()) * 512 + ss - 1) / ss;
    unsigned const reserved = boot->ReservedSectors();
    // The loader may not pass the reserved area, since the file system's tables follow it. A
    // loader that is too long is cut to fit when at least 16 sectors are reserved, and refused
    // when there are fewer.
    if (n > reserved) {
      if (reserved < 16) {
        Printf("%s: [xfer] loadSectors=%xH bootRes=%xH [DISK FULL?]\n", prefix, n, reserved);
        status = ERR_DISK_FULL;
      } else {
        Printf("%s: [xfer] Only transferring %xH of %xH sectors\n", prefix, reserved, n);
        n = reserved;
      }
    }
    if (status == 0) {
      boot->Grow(reserved);
      for (unsigned i = 0; i < n; ++i)
        boot->UpdateCode(i, bytes.data() + static_cast<size_t>(i) * ss);
      status = boot->Write(partitioned ? 0 : 1);
    }
  } else if (status == 0) {
    Printf("%s: NULL Boot loader skipped!\n", prefix);
  }
  // Runs even when both images were empty, so pending changes of a mounted volume are written too.
  if (status == 0) status = Update(1);
  if (status != 0)
    Printf("%s: Transfer failed [%s]\n", prefix, ErrorText(status));
  else
    Printf("%s: Transfer complete.\n", prefix);
  if (readHere) Unmount(1);
  return status;
}

int Fat32Volume::Unmount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (FileSystem::IsFloppy(volumeID) && floppyMounted) {
    // The unmount writes the files back: one the disk cannot take keeps
    // the floppy mounted with them.
    platform::files::SyncAll();
    RTXTask::Sleep(kFloppyTicks);
    // On failure it returns before the count, the structures or the eject request are touched, so
    // the unmount can be tried again.
    if (fs_unmount_volume(floppyMountPoint, 0) != B_OK) {
      Printf("unmount floppy %s fails", floppyMountPoint);
      return -1;
    }
    RTXTask::Sleep(kFloppyTicks);
    floppyMounted = false;
  }
  // An unforced call gives back one mount and a forced one all of them. The count never goes below
  // 0, so extra calls do no harm.
  if (force)
    mountCount = 0;
  else if (mountCount > 0)
    --mountCount;
  // Also true when nothing was mounted. The deletes then meet null pointers, and a boot sector or
  // table left by a failed mount is cleared.
  if (mountCount == 0) {
    ResetCache();
    delete root;
    root = nullptr;
    delete table;
    table = nullptr;
    delete bootSector;
    bootSector = nullptr;
    // The cursor could still point into folders that were just deleted.
    match.Dir(nullptr);
    currentEntry = nullptr;
    // The mount locked a removable medium: it is let go (and ejected when
    // asked), or the drive refuses every eject from now on. A device off
    // the bus keeps no lock of its own to ask.
    unsigned const id = static_cast<unsigned>(volumeID);
    SCSIDevice* const device = IsHostDrive() ? nullptr : SCSI::Device(id);
    // The eject is sent only when it was asked for and the unlock worked, since a locked drive
    // would refuse it.
    if (device != nullptr && (device->IsLocked() || !device->OnBus()) &&
        SCSI::UnlockDisk(id, 1) == 0 && ejectFlag != 0) {
      StartUnitSCSI eject(0, 1, 1);
      SCSI::Do(id, &eject);
    }
  }
  // The request holds for one unmount only, and is dropped even if other mounts keep the volume in
  // use.
  ejectFlag = 0;
  return 0;
}

void Fat32Volume::UnmountFloppy() {
  if (!FileSystem::IsFloppy(volumeID)) return;
  ++mediumChangeCount;
  // The platform's mount goes; the mount count stays as it was.
  ++mountCount;
  // Not forced, because a forced call would set the count to 0 instead of taking back the one just
  // added.
  Unmount(0);
}

int Fat32Volume::Update(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Without a root folder there is nothing to write, so calling this on an unmounted volume is a
  // success.
  if (IsHostDrive() || root == nullptr) return 0;
  // New links reach the disk before the folders that lead into them, and
  // freed clusters only after the folders that let them go: a folder the
  // disk refuses leaves its old entries whole on their clusters.
  int status = table != nullptr ? table->UpdateLinks() : 0;
  if (status == 0) status = root->Update(0);
  // A failing step stops the ones after it, so the full table update, which carries the freed
  // clusters, is never reached once a folder has failed.
  if (status == 0) status = UpdateCache(force);
  // Waiting headers written by a folder's update link their clusters only
  // now: the table goes out again, or the headers lead nowhere on disk.
  // The frees wait while a folder still holds changes of its own (the
  // audio folder writes itself only when forced).
  if (status == 0 && table != nullptr && table->IsDirty())
    status = root->IsDirty() || IsCacheDirty() ? table->UpdateLinks() : table->Update();
  return status;
}

bool Fat32Volume::IsDirty() const {
  // The controller's save asks while import and backup threads change the
  // folders and the table under the file lock.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (IsHostDrive() || root == nullptr) return false;
  return root->IsDirty() || (table != nullptr && table->IsDirty()) || IsCacheDirty();
}

bool Fat32Volume::IsMounted() const {
  if (FileSystem::IsDOSHardDrive(volumeID)) return true;
  if (FileSystem::IsFloppy(volumeID)) return floppyMounted;
  // All three are needed: HoldBootSector can leave a boot sector alone in place, and that is no
  // mount.
  return bootSector != nullptr && root != nullptr && table != nullptr;
}

int Fat32Volume::GetCapacity() {
  if (IsHostDrive()) {
    // The device number is set by BeVol; until then a host drive has no capacity to ask for.
    if (beDevice < 0) return ERR_NO_VOLUME;  // no host volume attached
    BVolume volume(static_cast<dev_t>(beDevice));
    if (volume.InitCheck() != B_OK) return ERR_NO_VOLUME;
    capacity = volume.Capacity();
    return 0;
  }
  unsigned long blocks = 0, length = 0;
  int const status = SCSI::GetDriveSize(static_cast<unsigned>(volumeID), &blocks, &length);
  // Widened before the multiplication, as a 32-bit product would wrap at 4 GB. If the drive does
  // not answer, the last known capacity is kept.
  if (status == 0) capacity = static_cast<long long>(blocks) * static_cast<long long>(length);
  return status;
}

long long Fat32Volume::FreeBytes() {
  // Here -1 means the space is not known, which keeps it apart from a full volume's 0.
  if (FileSystem::IsFloppy(volumeID)) {
    if (!floppyMounted) return -1;
    BVolume volume(dev_for_path(floppyMountPoint));
    return volume.InitCheck() == B_OK ? volume.FreeBytes() : -1;
  }
  if (IsHostDrive()) {
    if (beDevice < 0) return -1;
    BVolume volume(static_cast<dev_t>(beDevice));
    return volume.InitCheck() == B_OK ? volume.FreeBytes() : -1;
  }
  if (!IsMounted()) return -1;
  // The table counts whole allocation units, so the matching factor is BytesPerCluster with its
  // metaclusters. Clusters set aside for wave headers are already left out.
  return static_cast<long long>(table->FreeClusterCount(true)) *
         static_cast<long long>(BytesPerCluster());
}

long long Fat32Volume::FreeKBytes(int flag) {
  if (IsHostDrive()) {
    // With flag 0 a host volume is not queried at all, and below the table waits only briefly for
    // its lock. Unlike FreeBytes, an unknown amount is reported as 0.
    if (beDevice < 0 || flag == 0) return 0;
    BVolume volume(static_cast<dev_t>(beDevice));
    return volume.InitCheck() == B_OK ? volume.FreeBytes() / 1024 : 0;
  }
  if (!IsMounted()) return 0;
  return static_cast<long long>(table->FreeClusterCount(flag != 0)) *
         static_cast<long long>(BytesPerCluster()) / 1024;
}

void Fat32Volume::BeVol(BVolume* volume) {
  // A host drive takes the platform volume's root folder as its own.
  if (!IsHostDrive() || volume == nullptr || volume->InitCheck() != B_OK) return;
  // This local folder hides the member of the same name, which belongs to FAT volumes.
  BDirectory root;
  BEntry entry;
  char name[B_FILE_NAME_LENGTH];
  if (volume->GetRootDirectory(&root) != B_OK || root.GetEntry(&entry) != B_OK ||
      volume->GetName(name) != B_OK)
    return;
  // Set only after every query above has succeeded, so a volume that gives no root or name leaves
  // the drive unattached.
  beDevice = static_cast<int>(volume->Device());
  // The network drive's folder is the server's mount folder of the boot
  // volume, wherever the platform lists the mounted volume: its files are
  // named both below it ("/boot/mnt/...") and from the drive's root.
  AttachHostFolder(volumeID == FileSystem::kNetworkID ? "/boot/mnt" : entry.SystemPath().c_str(),
                   name);
}

// ---- clusters and sectors (SCSI volumes)
// ----------------------------------------------------------

int Fat32Volume::CheckCluster(char const* call, unsigned long cluster) const {
  // Comes first because the table used below exists only on a mounted FAT volume.
  if (!IsMounted() || IsHostDrive()) return ERR_NO_VOLUME;
  if (!table->IsValidCluster(cluster)) {
    Printf(FILESYS_DebugFlag, "%s( %08lxH ) INVALID CLUSTER\n", call, cluster);
    return ERR_INVALID_CLUSTER;
  }
  return 0;
}

int Fat32Volume::ReadCluster(void* buffer, unsigned long cluster) {
  if (int const status = CheckCluster("ReadCluster", cluster); status != 0) return status;
  // Transfers one whole allocation unit, so the buffer must hold BytesPerCluster bytes: 131072
  // bytes are 256 sectors of 512.
  return ReadSectors(buffer, bootSector->MapCluster(cluster),
                     static_cast<unsigned int>(BytesPerCluster() / bootSector->BytesPerSector()));
}

int Fat32Volume::WriteCluster(void const* buffer, unsigned long cluster) const {
  if (int const status = CheckCluster("WriteCluster", cluster); status != 0) return status;
  return WriteSectors(buffer, bootSector->MapCluster(cluster),
                      static_cast<unsigned int>(BytesPerCluster() / bootSector->BytesPerSector()));
}

int Fat32Volume::WriteClusters(void const* buffer, unsigned long cluster,
                               unsigned long sectors) const {
  // Only the first cluster is checked. The sectors run on from it without following links, so a
  // longer write needs clusters that lie one after another.
  if (int const status = CheckCluster("WriteCluster", cluster); status != 0) return status;
  return WriteSectors(buffer, bootSector->MapCluster(cluster), static_cast<unsigned int>(sectors));
}

int Fat32Volume::ReadSectors(void* buffer, unsigned long first, unsigned int count) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->ReadSectors(bootSector, buffer, first, count);
}

int Fat32Volume::ReadSectors(void* buffer, unsigned long cluster, unsigned long sector,
                             unsigned int count) {
  // Here sector is an offset from the cluster's first sector. The cluster number itself is not
  // looked up in the table, so the caller must pass a valid one.
  if (bootSector == nullptr) return ERR_NO_VOLUME;
  return ReadSectors(buffer, bootSector->MapCluster(cluster) + sector, count);
}

int Fat32Volume::WriteSectors(void const* buffer, unsigned long first, unsigned int count) const {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->WriteSectors(bootSector, buffer, first, count);
}

int Fat32Volume::WriteSectors(void const* buffer, unsigned long cluster, unsigned long sector,
                              unsigned long count) const {
  if (bootSector == nullptr) return ERR_NO_VOLUME;
  return WriteSectors(buffer, bootSector->MapCluster(cluster) + sector,
                      static_cast<unsigned int>(count));
}

unsigned long Fat32Volume::NumLogicalClusters() {
  // Entries 0 and 1 are not clusters, so 1000 entries give 998. The test keeps a smaller table
  // from wrapping to a huge number.
  return table != nullptr && table->NumClusters() > 2 ? table->NumClusters() - 2 : 0;
}

unsigned long Fat32Volume::LogicalCluster(unsigned long cluster) {
  // Without a table the number comes back unchanged, still in raw numbering.
  return table != nullptr ? table->LogicalCluster(cluster) : cluster;
}

ClusterID Fat32Volume::RawAudioCluster(unsigned long cluster) {
  return table != nullptr ? table->RawRFSCluster(cluster) : ClusterID();
}

ClusterID Fat32Volume::ReservedAudioCluster() {
  // The cluster stays marked as reserved until it is linked or ReclaimReservedClusters gives it
  // back.
  return table != nullptr ? table->GetRawAudioCluster(nullptr, true) : ClusterID();
}

int Fat32Volume::ReclaimReservedClusters(int update) {
  if (table == nullptr) return ERR_NO_VOLUME;
  // Frees the entries still marked as reserved and rebuilds the free cache. The disk learns of it
  // now only if update is set.
  table->ResetFreeClusters(true);
  return update ? table->Update() : 0;
}

void Fat32Volume::LockFreeClusters(int lock) {
  if (table == nullptr) return;
  if (lock)
    table->SetFreeClusterCount(0);
  else
    table->ResetFreeClusters(false);
}

bool Fat32Volume::IsBadCluster(unsigned long cluster) {
  // A bad cluster is known by the mark in its own link entry, the one MarkDefects writes.
  return table != nullptr && table->IsBad(table->NextCluster(cluster));
}

unsigned long Fat32Volume::BadClusterCount() {
  return table != nullptr ? table->BadClusterCount() : 0;
}

// ---- names of the own cursor's entries
// ----------------------------------------------------------------------------------------

int Fat32Volume::GetShortName(char const* longName, char* out) {
  unsigned char utf16[512];
  std::memset(utf16, 0xFF, sizeof utf16);
  int const length = utf8_to_unicode(longName, utf16, sizeof utf16);
  if (length <= 0) {
    Printf("Error converting utf8 name '%s' to unicode\n", longName != nullptr ? longName : "");
    return -1;
  }
  unsigned char alias[11];
  int codePage = 0;
  int const status = generate_short_name(reinterpret_cast<unsigned char const*>(longName), utf16,
                                         static_cast<unsigned long>(length), alias, &codePage);
  if (status != 0) {
    Printf("Error generating short name for '%s'\n", longName);
    return status;
  }
  // The alias is padded with spaces: "README  TXT" gives "README". Only the first 8 characters are
  // used, so out needs room for 9 bytes and never gets the extension. A null out just tests
  // whether a short name can be made.
  int n = 8;
  while (n > 0 && alias[n - 1] == ' ') --n;
  if (out != nullptr) {
    std::memcpy(out, alias, static_cast<size_t>(n));
    out[n] = 0;
  }
  return 0;
}

int Fat32Volume::MakePathName(char* path) {
  // The cursor has no folder before a search and after the last unmount.
  if (match.Dir() == nullptr || path == nullptr) return B_ENTRY_NOT_FOUND;
  return match.GetPathName(path);
}

int Fat32Volume::MakeDirName(char* name) {
  if (match.Dir() == nullptr || name == nullptr) return B_ENTRY_NOT_FOUND;
  match.Dir()->MakeDirName(name);
  return 0;
}

int Fat32Volume::MakeLongFileName(char* name) {
  if (match.Dir() == nullptr || currentEntry == nullptr || name == nullptr)
    return B_ENTRY_NOT_FOUND;
  // Room for 8 characters, a dot, 3 more and the closing zero.
  char shortName[13] = {};
  name[0] = 0;
  match.GetFileName(shortName, name);
  // Falls back to the short name when the entry has no long name of its own. The caller's buffer
  // must hold at least 13 bytes.
  if (name[0] == 0 || std::strcmp(name, ".") == 0) std::snprintf(name, 13, "%s", shortName);
  return 0;
}

// ---- file-management list of the volume id
// ---------------------------------------------------------

CDList<CFileManagementData>* Fat32Volume::OwnFileList() const {
  return theFileSystem != nullptr ? theFileSystem->FileList(volumeID) : nullptr;
}

// The list and its iterator are shared by every task that browses the
// volume: they change only under the file system's lock, which the loads and
// the explorer's walks hold too, so a clear never frees nodes under a walk.
void Fat32Volume::ClearFileListEntries() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  CDList<CFileManagementData>* list = OwnFileList();
  if (list == nullptr) return;
  list->empty();
  // The old iterator would still refer to a node that is now gone, so it is set to the emptied
  // list at once.
  fileListIter = *list;
  fileListIterSet = true;
}

void Fat32Volume::SetFileListIter() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (CDList<CFileManagementData>* list = OwnFileList()) {
    fileListIter = *list;
    fileListIterSet = true;
  }
}

CFileManagementData* Fat32Volume::GetCurrentFileListEntry() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // The iterator means nothing until SetFileListIter or ClearFileListEntries has set it. The entry
  // returned outlives this lock, so a caller that walks the list must hold SyncSem itself.
  if (!fileListIterSet) return nullptr;
  CDListNode* node = fileListIter.node();
  return node != nullptr ? static_cast<CFileManagementData*>(node) : nullptr;
}

CFileManagementData* Fat32Volume::GetNextFileListEntry() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Stops at the end of the list instead of stepping past it. The step comes before the return, so
  // the first entry is had from GetCurrentFileListEntry.
  if (!fileListIterSet || fileListIter.node() == nullptr) return nullptr;
  return static_cast<CFileManagementData*>(++fileListIter);
}

bool Fat32Volume::IsSubdir() { return currentEntry != nullptr && currentEntry->IsSubdir(); }

bool Fat32Volume::RootDirFlag() { return match.Dir() != nullptr && match.Dir()->RootDirFlag(); }
