/*
 * Implements one drive of the recorder, which is either a host drive mapped to a folder of the
 * platform or a SCSI disk reached through its boot sector. Host paths are resolved beneath
 * hostRoot, while sector transfers go through theFileSystem together with bootSector. The volume
 * owns bootSector: mounting, initialising and system transfer read it in, and Unmount deletes it
 * once mountCount is 0. Those operations run under FileSystem::SyncSem() and call Unmount, which
 * takes it again, so the semaphore has to admit its holder a second time. The explorer and
 * file-list calls at the end work on a list that theFileSystem keeps per volume id.
 */
#include "file/filelib/Fat32Volume.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/BootSector.h"
#include "file/filelib/CFileManagementData.h"
#include "file/filelib/FileBuffer.h"
#include "file/filelib/FileImage.h"
#include "file/filelib/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/HostPaths.h"
#include "platform/storage/Volume.h"

namespace {

// The folder of a host drive, as a system path.
std::string DefaultHostRoot(int id) {
  switch (id) {
    case FileSystem::kFloppyID: return "/boot/floppy";
    case FileSystem::kBootID:
    case FileSystem::kNetworkID: return "/boot";
    default: return std::string("/") + FileSystem::VolumeToLetter(id);
  }
}

}  // namespace

Fat32Volume::Fat32Volume(int id, int) : FileVolume(id) {
  // A SCSI volume gets no folder and no capacity here; its disk is first touched by Mount,
  // Initialize or a system transfer.
  if (!IsHostDrive()) return;
  hostRoot = DefaultHostRoot(id);
  if (id == FileSystem::kBootID) {
    std::string const root = platform::HostPaths::Root();
    // The volume name is the last component of the root path. Without a slash rfind gives npos,
    // and npos + 1 wraps to 0, so the whole string is used.
    std::snprintf(volumeName, sizeof volumeName, "%s", root.substr(root.rfind('/') + 1).c_str());
  }
  GetCapacity();
}

Fat32Volume::~Fat32Volume() {
  Unmount(1);
  // The list belongs to theFileSystem and not to this object, so its entries have to be cleared
  // explicitly when the volume goes away.
  ClearFileListEntries();
}

void Fat32Volume::AttachHostFolder(char const* systemRoot, char const* name) {
  // A refused root leaves both hostRoot and volumeName as they were, so the drive keeps its
  // previous folder. Only "/dev" itself and paths below it are excluded; a folder such as
  // "/device" is accepted.
  if (!IsHostDrive() || systemRoot == nullptr) return;
  std::string const root = platform::HostPaths::Normalize(systemRoot);
  // Only an absolute folder of the recorder's name space can be a drive's
  // folder; "/dev" is the device registry's.
  if (root.empty() || root[0] != '/' || root == "/dev" || root.rfind("/dev/", 0) == 0) return;
  hostRoot = root;
  std::snprintf(volumeName, sizeof volumeName, "%s", name != nullptr ? name : "");
}

// Maps a recorder path to a system path inside the drive's folder. Backslashes become slashes, and
// an absolute path that already begins with hostRoot loses that prefix. With hostRoot "/boot",
// both "\boot\a" and "\a" end up as the relative path "a". The result is written only on success,
// so on an error the caller's string is unchanged.
int Fat32Volume::HostPath(char const* rest, std::string* systemPath) const {
  if (!IsHostDrive()) return ERR_NO_VOLUME;
  if (rest == nullptr || systemPath == nullptr) return B_BAD_VALUE;
  std::string path(rest);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string relative = path;
  if (!path.empty() && path[0] == '/') {
    // The slash added to hostRoot keeps "/bootleg" from matching "/boot". When the path equals
    // hostRoot, its size is one less than the prefix length, and min() keeps substr from throwing;
    // the relative path is then empty.
    if (path == hostRoot || path.compare(0, hostRoot.size() + 1, hostRoot + "/") == 0)
      relative = path.substr(std::min(path.size(), hostRoot.size() + 1));
    else
      relative = path.substr(1);
    // "//x" and the like: still relative to the drive's folder.
    while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
  }
  std::string resolved;
  status_t const status = platform::HostPaths::Resolve(hostRoot, relative, &resolved);
  if (status != B_OK) {
    Printf("Volume(FAT32): refused path %X:%s\n", static_cast<int>(volumeID), rest);
    return status;
  }
  *systemPath = resolved;
  return 0;
}

// ---- geometry -----------------------------------------------------------------------------

unsigned long Fat32Volume::BytesPerCluster() const {
  // Without a boot sector a default of 131072 bytes is given, so callers get a nonzero size even
  // for a host drive or an unmounted disk.
  if (bootSector == nullptr) return 0x20000;
  // The allocation unit: a whole metacluster on metacluster volumes.
  return bootSector->BytesPerCluster() * bootSector->MetaClusters();
}

int Fat32Volume::AudioMegaCount() const { return HasAudioMegaClusters() ? 3 : 1; }

bool Fat32Volume::HasAudioMegaClusters() const {
  // Only the first six characters are compared, so a longer OEM name with this beginning matches
  // too.
  return bootSector != nullptr && std::strncmp(bootSector->OEMName(), "DUZERE", 6) == 0;
}

bool Fat32Volume::IsNativeBWAV() const {
  return bootSector != nullptr && (bootSector->MetaClusters() >= 2 || HasAudioMegaClusters());
}

bool Fat32Volume::IsRFSAligned() const { return false; }

unsigned long Fat32Volume::SamplesPerCluster() const {
  int const ratio = FileSystem::ByteRatio();
  // Guards the division. The quotient is rounded down, and UnusedBytesPerCluster returns what is
  // left over: 131072 bytes at a ratio of 3 hold 43690 samples and leave 2 bytes unused.
  if (ratio <= 0) return 0;
  return BytesPerAudioCluster() / static_cast<unsigned long>(ratio);
}

unsigned long Fat32Volume::UnusedBytesPerCluster() const {
  return BytesPerAudioCluster() -
         SamplesPerCluster() * static_cast<unsigned long>(FileSystem::ByteRatio());
}

void Fat32Volume::Dump() const {
  Printf("\nFILE VOLUME\n");
  Printf("%-20s = %04xH\n", "VolumeID", static_cast<unsigned>(volumeID));
}

// ---- mounting -----------------------------------------------------------------------------------

int Fat32Volume::MountSCSI() {
  // Runs the steps in order: wait for the device, check the drive, turn away unsuitable optical
  // media, lock the disk, read the boot sector. A failed step ends the sequence with its status.
  // bootSector may already be set at that point; Mount deletes it through Unmount(1).
  unsigned const id = static_cast<unsigned>(volumeID);
  int status = SCSI::WaitForDevice(id, 30 * 1000000LL, 0, 1);
  // Waiting for media is still returned as an error, but it is not printed.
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
  // A read can report success and still leave no usable boot sector, so a null or invalid one is
  // turned into an error before anything relies on it.
  if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) status = ERR_INVALID_BOOT;
  PrintError(status, "Volume(FAT32) Mount: Error reading boot sector");
  if (status != 0) return status;
  // The allocation table and directories are the audio volume engine's; a
  // volume without them cannot be used.
  status = ERR_NO_VOLUME;
  PrintError(status, "Volume(FAT32) Mount: Error reading FAT");
  return status;
}

// Mounts are counted: only the first one reads the disk, and each later one just raises
// mountCount, to be balanced by an Unmount(0). A forced mount drops all earlier mounts and reads
// the disk again.
int Fat32Volume::Mount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (FileSystem::IsDOSHardDrive(volumeID)) {
    Printf("Volume(FAT32): Skip mount of BeOS volume %x\n", static_cast<unsigned>(volumeID));
    // Returns success without touching mountCount, because there is no boot sector to hold for
    // such a volume.
    return 0;
  }
  if (force) {
    Unmount(1);
    mountCount = 0;
  }
  if (FileSystem::IsFloppy(volumeID)) {
    // The floppy is mounted by the platform's "dos" file system; this
    // platform has no floppy drive to mount.
    return floppyMounted ? 0 : -1;
  }
  int status = 0;
  if (mountCount == 0) status = MountSCSI();
  GetCapacity();
  if (status != 0) {
    // The count is still 0 here if MountSCSI failed; the forced unmount frees whatever boot sector
    // it had read.
    Unmount(1);
    return status;
  }
  ++mountCount;
  return 0;
}

int Fat32Volume::Initialize(char const* label, unsigned short sectorSize) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Frees the old boot sector before BootSector::Read stores a new pointer in the same member.
  // This happens before the host-drive test, so a host drive also has its mount count reset.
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
  // Both writers use bootSector without testing it, so they run only after the read and validity
  // check have succeeded. The root folder follows the tables, whose chain for it starts at cluster
  // 2.
  if (status == 0) status = WriteEmptyTables();
  if (status == 0) status = WriteEmptyRoot(label);
  // The tables and folders in memory are the audio volume engine's; until
  // it holds them the new volume is left unmounted, and its users mount it.
  Unmount(1);
  // Reached after a failed step as well, so the lock is given back whenever LockDisk reported it
  // as taken.
  if (locked) SCSI::UnlockDisk(id, 1);
  return status;
}

namespace {

// Entries 0 and 1 of an empty table: end marks, the first byte the media
// descriptor.
void PutFirstEntries(unsigned char* table, int version, unsigned char media) {
  // The size of two entries: 3 bytes for two of 12 bits, 4 for 16 bits, 5 for 20 bits and 8 for 32
  // bits.
  int const bytes = version == 0 ? 3 : version == 1 ? 4 : version == 2 ? 5 : 8;
  std::memset(table, 0xFF, static_cast<size_t>(bytes));
  // A 32-bit entry uses its low 28 bits, so the top four bits of both are cleared. With the media
  // byte 0xF8, entry 0 reads 0x0FFFFFF8 and entry 1 reads 0x0FFFFFFF, both little-endian.
  if (version == 3) table[3] = table[7] = 0x0F;
  table[0] = media;
}

void Put32(unsigned char* p, unsigned long v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr unsigned long kLastValue32 = 0x0FFFFFFF;
constexpr unsigned kZeroChunkSectors = 256;

}  // namespace

// Writes both copies of the allocation table with every cluster free, apart from the reserved
// entries and, for version 3, the root folder's chain. It needs bootSector to be set and stops at
// the first failed write.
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
    // With n = 4, the entries of clusters 2, 3, 4 and 5 become 3, 4, 5 and the end mark, at byte
    // offsets 8 to 23. The whole chain has to fit in this one sector: 512 bytes hold 128 entries,
    // so n may be at most 126.
    for (unsigned i = 0; i < n; ++i)
      Put32(first.data() + 4 * (2 + i), i + 1 == n ? kLastValue32 : 3 + i);
  }
  std::vector<unsigned char> zeros(static_cast<size_t>(kZeroChunkSectors) * ss, 0);
  for (int copy = 0; copy < 2; ++copy) {
    unsigned long const start = boot->FirstFATSector(copy);
    // The first sector last: a copy is valid only once it is whole.
    for (unsigned long s = 1; s < perFAT;) {
      // For a table of 600 sectors the chunks are 256, 256 and 87 sectors, starting at 1, 257 and
      // 513; sector 0 follows separately.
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
  // A fixed root has its own sector range. Otherwise the root is placed at cluster 2 and covers
  // one allocation unit, the same clusters that WriteEmptyTables has chained, so the two methods
  // must agree on both start and length.
  if (boot->RootDirFixedFlag()) {
    start = boot->FirstDirSector();
    sectors = boot->RootDirSectors();
  } else {
    boot->RootDirCluster(2);
    // Puts the new root cluster on disk before the folder itself is written; if that fails, the
    // folder is not started.
    status = boot->UpdateSector(0);
    if (status != 0) return status;
    start = boot->MapCluster(2);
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
    // The volume attribute marks this entry as the label, so DirEntry::IsNormal() is false for it.
    entry[11] = 0x08;
    unsigned short const time = RTXTime::GetDOSTime(nullptr);
    unsigned short const date = RTXTime::GetDOSDate(nullptr);
    // Time and date go in low byte first at offsets 22 and 24, where DirEntry::Time() and Date()
    // read them.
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
    // The buffer is used again for later chunks. Without clearing the 32-byte label entry after
    // the first write, a root of more than 256 sectors would hold the label again at each chunk.
    if (s == 0) std::memset(buffer.data(), 0, 32);
    s += count;
  }
  if (!boot->RootDirFixedFlag()) {
    // Allocation units free after the root folder; the next free one.
    unsigned long const units = boot->NumClusters() / boot->MetaClusters();
    // Counts are in allocation units, not raw clusters: 8000 clusters with 4 per unit make 2000
    // units, so 1997 are recorded as free. The comparison keeps the unsigned subtraction from
    // wrapping on a tiny volume.
    status = boot->UpdateFreeSpace(units > 3 ? units - 3 : 0, 3);
  }
  return status;
}

// Loads the two system files from a folder, checks that the loader fits and passes the images to
// the other overload. A null path is not an error and does nothing.
int Fat32Volume::TransferSystem(char const* path) {
  if (path == nullptr) return 0;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "System[%c]", DriveLetter());
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  FileImage images[FileImage::kSystemFileCount];
  char file[FileSystem::kPathSize];
  std::snprintf(file, sizeof file, "%s\\%s", path, FileImage::Fname(1));
  // file is reused for each name, so after a failed load it still holds the name that failed, and
  // the message below can print it.
  int status = theFileSystem->LoadFile(file, &images[1]);
  if (status == 0) {
    std::snprintf(file, sizeof file, "%s\\%s", path, FileImage::Fname(0));
    status = theFileSystem->LoadFile(file, &images[0]);
  }
  bool readHere = false;
  if (status == 0) status = HoldBootSector(&readHere);
  // Compares in 512-byte blocks, since that is the unit of the image: 32 reserved sectors of 2048
  // bytes have room for 128 blocks. bootSector is dereferenced only when HoldBootSector succeeded.
  if (status == 0 && static_cast<unsigned>(images[0].BlockCount()) >
                         bootSector->ReservedSectors() * (bootSector->BytesPerSector() / 512u)) {
    Printf("%s: [load] loadSectors=%xH bootRes=%xH [DISK FULL?]\n", prefix,
           static_cast<unsigned>(images[0].BlockCount()), bootSector->ReservedSectors());
    status = ERR_DISK_FULL;
  }
  if (status == 0) {
    // The inner call finds bootSector already set, so it does not unmount at its end; releasing it
    // stays with this method.
    status = TransferSystem(images);
  } else {
    Printf("%s: sysPath=[%s] fname=%s Transfer failed [%s]\n", prefix, path, file,
           ErrorText(status));
  }
  if (readHere) Unmount(1);
  return status;
}

// Makes sure a valid boot sector is in memory and reports whether this call read it. The caller
// must call Unmount(1) if readHere is true, and must not if it is false, because a mount then owns
// the boot sector.
int Fat32Volume::HoldBootSector(bool* readHere) {
  *readHere = false;
  if (bootSector != nullptr) return 0;
  if (IsHostDrive()) return ERR_NO_VOLUME;
  unsigned long blocks = 0, length = 0;
  int status = SCSI::GetDriveSize(static_cast<unsigned>(volumeID), &blocks, &length);
  if (status != 0) return status;
  status = BootSector::Read(volumeID, &bootSector, static_cast<unsigned short>(length));
  if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) status = ERR_INVALID_BOOT;
  if (status != 0) {
    // Has to be cleared, since the test at the top takes any non-null pointer as a boot sector
    // ready for use.
    delete bootSector;
    bootSector = nullptr;
    return status;
  }
  *readHere = true;
  return 0;
}

// Expects the loader in images[0] and the partition code in images[1]. The partition table is
// updated first, on a partitioned hard drive only, and the loader is written only if that
// succeeded. An image without blocks is skipped and the transfer still counts as successful.
int Fat32Volume::TransferSystem(FileImage const* images) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "System[%c]", DriveLetter());
  if (images == nullptr) return 0;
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
    unsigned n = (static_cast<unsigned>(loader.BlockCount()) * 512 + ss - 1) / ss;
    unsigned const reserved = boot->ReservedSectors();
    if (n > reserved) {
      // Too small a reserved area is an error, whereas from 16 sectors on the loader is cut to
      // fit. A caller that comes through the path overload has already had its loader checked
      // against the reserved area.
      if (reserved < 16) {
        Printf("%s: [xfer] loadSectors=%xH bootRes=%xH [DISK FULL?]\n", prefix, n, reserved);
        status = ERR_DISK_FULL;
      } else {
        Printf("%s: [xfer] Only transferring %xH of %xH sectors\n", prefix, reserved, n);
        n = reserved;
      }
    }
    if (status == 0) {
      // Comes before the UpdateCode loop, whose sector indexes stay below reserved because n has
      // been limited to it.
      boot->Grow(reserved);
      for (unsigned i = 0; i < n; ++i)
        boot->UpdateCode(i, bytes.data() + static_cast<size_t>(i) * ss);
      status = boot->Write(partitioned ? 0 : 1);
    }
  } else if (status == 0) {
    Printf("%s: NULL Boot loader skipped!\n", prefix);
  }
  if (status == 0) status = Update(1);
  if (status != 0)
    Printf("%s: Transfer failed [%s]\n", prefix, ErrorText(status));
  else
    Printf("%s: Transfer complete.\n", prefix);
  if (readHere) Unmount(1);
  return status;
}

// An unforced call releases one mount and a forced one releases all. The count does not go below
// 0, and a call at 0 still deletes the boot sector. The pointer is then nulled, because other
// methods test it to see whether disk geometry is known.
int Fat32Volume::Unmount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (force)
    mountCount = 0;
  else if (mountCount > 0)
    --mountCount;
  if (mountCount == 0) {
    delete bootSector;
    bootSector = nullptr;
  }
  ejectFlag = 0;
  return 0;
}

void Fat32Volume::UnmountFloppy() {
  if (!FileSystem::IsFloppy(volumeID)) return;
  // Counted on each call for a floppy, whether or not it was mounted.
  ++mediumChangeCount;
  floppyMounted = false;
}

int Fat32Volume::Update(int) { return 0; }

bool Fat32Volume::IsDirty() const { return false; }

bool Fat32Volume::IsMounted() const {
  if (FileSystem::IsDOSHardDrive(volumeID)) return true;
  if (FileSystem::IsFloppy(volumeID)) return floppyMounted;
  // A SCSI volume is mounted once its boot sector, allocation table and
  // root directory are read; the last two are the audio volume engine's.
  return false;
}

int Fat32Volume::CheckIntegrity(Fault*) { return ERR_NO_VOLUME; }

// Stores the capacity in bytes, from the attached platform volume for a host drive and from the
// drive itself otherwise. On failure the previous capacity is kept.
int Fat32Volume::GetCapacity() {
  if (IsHostDrive()) {
    if (beDevice < 0) return ERR_NO_VOLUME;  // no host volume attached
    BVolume volume(static_cast<dev_t>(beDevice));
    if (volume.InitCheck() != B_OK) return ERR_NO_VOLUME;
    capacity = volume.Capacity();
    return 0;
  }
  unsigned long blocks = 0, length = 0;
  int const status = SCSI::GetDriveSize(static_cast<unsigned>(volumeID), &blocks, &length);
  // Both factors are widened before multiplying: 16777216 blocks of 512 bytes are 8589934592
  // bytes, more than 32 bits can hold.
  if (status == 0) capacity = static_cast<long long>(blocks) * static_cast<long long>(length);
  return status;
}

long long Fat32Volume::FreeBytes() { return -1; }

long long Fat32Volume::FreeKBytes(int) { return 0; }

bool Fat32Volume::ClosedForCFT(char*) {
  // The open mark lives in the audio volume's boot sector; without one the
  // volume counts as closed.
  return true;
}

void Fat32Volume::CloseForCFT() {}

void Fat32Volume::OpenForCFT() {}

void Fat32Volume::BeVol(BVolume* volume) {
  // A host drive takes the platform volume's root folder as its own.
  if (!IsHostDrive() || volume == nullptr || volume->InitCheck() != B_OK) return;
  BDirectory root;
  BEntry entry;
  char name[B_FILE_NAME_LENGTH];
  // All three queries must succeed before any member changes, so a failure leaves the drive with
  // its earlier device and folder. The capacity is not refreshed here; it follows at the next
  // GetCapacity().
  if (volume->GetRootDirectory(&root) != B_OK || root.GetEntry(&entry) != B_OK ||
      volume->GetName(name) != B_OK)
    return;
  beDevice = static_cast<int>(volume->Device());
  AttachHostFolder(entry.SystemPath().c_str(), name);
}

// ---- clusters and sectors (SCSI volumes)
// ----------------------------------------------------------

int Fat32Volume::ReadCluster(void*, unsigned long cluster) {
  if (!IsMounted() || IsHostDrive()) {
    if (FILESYS_DebugFlag) Printf("ReadCluster( %08lxH ) INVALID CLUSTER\n", cluster);
    return ERR_NO_VOLUME;
  }
  return ERR_NO_VOLUME;
}

int Fat32Volume::WriteCluster(void const*, unsigned long cluster) const {
  if (FILESYS_DebugFlag) Printf("WriteCluster( %08lxH ) INVALID CLUSTER\n", cluster);
  return ERR_NO_VOLUME;
}

int Fat32Volume::WriteClusters(void const*, unsigned long cluster, unsigned long) const {
  if (FILESYS_DebugFlag) Printf("WriteCluster( %08lxH ) INVALID CLUSTER\n", cluster);
  return ERR_NO_VOLUME;
}

int Fat32Volume::ReadSectors(void* buffer, unsigned long first, unsigned int count) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->ReadSectors(bootSector, buffer, first, count);
}

int Fat32Volume::ReadSectors(void* buffer, unsigned long cluster, unsigned long sector,
                             unsigned int count) {
  if (bootSector == nullptr) return ERR_NO_VOLUME;
  // Turns a cluster and a sector offset within it into an absolute sector. With a first sector of
  // 100 and 8 sectors per cluster, cluster 3 and sector 2 give 100 + 24 + 2 = 126.
  unsigned long const first =
      bootSector->FirstSector() + cluster * bootSector->SectorsPerCluster() + sector;
  return ReadSectors(buffer, first, count);
}

int Fat32Volume::WriteSectors(void const* buffer, unsigned long first, unsigned int count) const {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->WriteSectors(bootSector, buffer, first, count);
}

int Fat32Volume::WriteSectors(void const* buffer, unsigned long cluster, unsigned long sector,
                              unsigned long count) const {
  if (bootSector == nullptr) return ERR_NO_VOLUME;
  // The same mapping as in ReadSectors; the two must stay alike, or data would be read from other
  // sectors than it was written to.
  unsigned long const first =
      bootSector->FirstSector() + cluster * bootSector->SectorsPerCluster() + sector;
  return WriteSectors(buffer, first, static_cast<unsigned int>(count));
}

int Fat32Volume::ReclaimReservedClusters(int) { return IsMounted() ? 0 : ERR_NO_VOLUME; }

int Fat32Volume::CheckCache(int) { return 0; }

int Fat32Volume::GetDir(Directory** out, DirEntry*, Directory*) {
  // Cleared so that a caller who ignores the status does not go on with an old pointer.
  if (out != nullptr) *out = nullptr;
  return ERR_NO_VOLUME;
}

int Fat32Volume::NewFAT(int) { return ERR_NO_VOLUME; }

int Fat32Volume::UncacheDir(char const*) { return ERR_DIR_NOT_FOUND; }

int Fat32Volume::UncacheDir(unsigned long) { return ERR_DIR_NOT_FOUND; }

int Fat32Volume::RawWaveDataFileName(char* name) {
  if (IsHostDrive()) return FileVolume::RawWaveDataFileName(name);
  return ERR_NO_VOLUME;
}

// ---- explorer cursor
// ------------------------------------------------------------------------------ The cursor is the
// volume's own match over its current folder; there is none until a folder has been entered, so
// nothing can be selected.

int Fat32Volume::GetShortName(char const* longName, char*) {
  Printf("Error generating short name for '%s'\n", longName != nullptr ? longName : "");
  return -1;
}

int Fat32Volume::MakePathName(char*) { return B_ENTRY_NOT_FOUND; }
int Fat32Volume::MakeDirName(char*) { return B_ENTRY_NOT_FOUND; }
int Fat32Volume::MakeLongFileName(char*) { return B_ENTRY_NOT_FOUND; }

int Fat32Volume::SetToRootDir() {
  // The file list is emptied even though the call then returns an error.
  ClearFileListEntries();
  return IsMounted() || IsHostDrive() ? static_cast<int>(B_ENTRY_NOT_FOUND)
                                      : static_cast<int>(ERR_NO_VOLUME);
}

int Fat32Volume::SetToParentDir(char*, char const*, char const*, unsigned long* flags) {
  ClearFileListEntries();
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::OpenCurrentDirectory(char*, char*, unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectFile(char*, char const*, int, unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectFirstFile(char* name, int, unsigned long* flags) {
  // name needs room for two bytes, the dot and its terminator.
  if (name != nullptr) std::strcpy(name, ".");
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectLastFile(char*, int, unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectNextFile(char*, char, int, unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectNextFile(char*, int, unsigned long* flags, bool) {
  if (flags != nullptr) *flags = 0;
  Printf("SelectNextFile: no volDirEntry\n");
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectPrevFile(char*, int, unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}

// ---- file-management list of the volume id
// ---------------------------------------------------------

CDList<CFileManagementData>* Fat32Volume::OwnFileList() const {
  return theFileSystem != nullptr ? theFileSystem->FileList(volumeID) : nullptr;
}

void Fat32Volume::ClearFileListEntries() {
  CDList<CFileManagementData>* list = OwnFileList();
  if (list == nullptr) return;
  list->empty();
  // The iterator may still refer to a node that has just been removed, so it is set anew from the
  // emptied list.
  fileListIter = *list;
  fileListIterSet = true;
}

int Fat32Volume::LoadFileListEntries(char const*, int, int) { return 0; }

void Fat32Volume::SetFileListIter() {
  if (CDList<CFileManagementData>* list = OwnFileList()) {
    fileListIter = *list;
    fileListIterSet = true;
  }
}

// Returns null both when the iterator has not been set and when it stands on no node. To walk the
// list, call SetFileListIter, take the current entry here, then call GetNextFileListEntry until it
// returns null.
CFileManagementData* Fat32Volume::GetCurrentFileListEntry() {
  if (!fileListIterSet) return nullptr;
  CDListNode* node = fileListIter.node();
  return node != nullptr ? static_cast<CFileManagementData*>(node) : nullptr;
}

CFileManagementData* Fat32Volume::GetNextFileListEntry() {
  // The node is tested before advancing, so calling again after the end keeps returning null.
  if (!fileListIterSet || fileListIter.node() == nullptr) return nullptr;
  return static_cast<CFileManagementData*>(++fileListIter);
}
