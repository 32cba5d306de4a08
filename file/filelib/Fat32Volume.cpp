#include "file/filelib/Fat32Volume.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/BootSector.h"
#include "file/filelib/CFileManagementData.h"
#include "file/filelib/FileBuffer.h"
#include "file/filelib/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/HostPaths.h"

namespace {

// The folder of a host drive, as a system path.
std::string DefaultHostRoot(int id) {
  switch (id) {
    case FileSystem::kFloppyID:
      return "/boot/floppy";
    case FileSystem::kBootID:
    case FileSystem::kNetworkID:
      return "/boot";
    default:
      return std::string("/") + FileSystem::VolumeToLetter(id);
  }
}

}  // namespace

Fat32Volume::Fat32Volume(int id, int) : FileVolume(id) {
  if (!IsHostDrive()) return;
  hostRoot = DefaultHostRoot(id);
  if (id == FileSystem::kBootID) {
    std::string const root = platform::HostPaths::Root();
    std::snprintf(volumeName, sizeof volumeName, "%s", root.substr(root.rfind('/') + 1).c_str());
  }
  GetCapacity();
}

Fat32Volume::~Fat32Volume() {
  Unmount(1);
  ClearFileListEntries();
}

void Fat32Volume::AttachHostFolder(char const* systemRoot, char const* name) {
  if (!IsHostDrive() || systemRoot == nullptr) return;
  std::string const root = platform::HostPaths::Normalize(systemRoot);
  // Only an absolute folder of the recorder's name space can be a drive's
  // folder; "/dev" is the device registry's.
  if (root.empty() || root[0] != '/' || root == "/dev" || root.rfind("/dev/", 0) == 0) return;
  hostRoot = root;
  std::snprintf(volumeName, sizeof volumeName, "%s", name != nullptr ? name : "");
}

int Fat32Volume::HostPath(char const* rest, std::string* systemPath) const {
  if (!IsHostDrive()) return ERR_NO_VOLUME;
  if (rest == nullptr || systemPath == nullptr) return B_BAD_VALUE;
  std::string path(rest);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string relative = path;
  if (!path.empty() && path[0] == '/') {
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
  if (bootSector == nullptr) return 0x20000;
  return bootSector->BytesPerCluster();
}

int Fat32Volume::AudioMegaCount() const { return HasAudioMegaClusters() ? 3 : 1; }

bool Fat32Volume::HasAudioMegaClusters() const {
  return bootSector != nullptr && std::strncmp(bootSector->OEMName(), "DUZERE", 6) == 0;
}

bool Fat32Volume::IsNativeBWAV() const { return HasAudioMegaClusters(); }

bool Fat32Volume::IsRFSAligned() const { return false; }

unsigned long Fat32Volume::SamplesPerCluster() const {
  int const ratio = FileSystem::ByteRatio();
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
  unsigned const id = static_cast<unsigned>(volumeID);
  int status = SCSI::WaitForDevice(id, 30 * 1000000LL, 0, 1);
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
  if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) status = ERR_INVALID_BOOT;
  PrintError(status, "Volume(FAT32) Mount: Error reading boot sector");
  if (status != 0) return status;
  // The allocation table and directories are the audio volume engine's; a
  // volume without them cannot be used.
  status = ERR_NO_VOLUME;
  PrintError(status, "Volume(FAT32) Mount: Error reading FAT");
  return status;
}

int Fat32Volume::Mount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (FileSystem::IsDOSHardDrive(volumeID)) {
    Printf("Volume(FAT32): Skip mount of BeOS volume %x\n", static_cast<unsigned>(volumeID));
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
    Unmount(1);
    return status;
  }
  ++mountCount;
  return 0;
}

int Fat32Volume::Initialize(char const*, unsigned short) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  Unmount(1);
  return ERR_NO_VOLUME;
}

int Fat32Volume::TransferSystem(char const* path) { return path == nullptr ? 0 : ERR_NO_VOLUME; }

int Fat32Volume::TransferSystem(FileImage const*) { return ERR_NO_VOLUME; }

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

int Fat32Volume::GetCapacity() {
  if (IsHostDrive()) return ERR_NO_VOLUME;  // no host volume attached
  unsigned long blocks = 0, length = 0;
  int const status = SCSI::GetDriveSize(static_cast<unsigned>(volumeID), &blocks, &length);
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

void Fat32Volume::BeVol(BVolume*) {
  // The platform has no volume objects; host folders are attached with
  // AttachHostFolder.
}

// ---- clusters and sectors (SCSI volumes) ----------------------------------------------------------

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
  unsigned long const first =
      bootSector->FirstSector() + cluster * bootSector->SectorsPerCluster() + sector;
  return WriteSectors(buffer, first, static_cast<unsigned int>(count));
}

int Fat32Volume::ReclaimReservedClusters(int) { return IsMounted() ? 0 : ERR_NO_VOLUME; }

int Fat32Volume::CheckCache(int) { return 0; }

int Fat32Volume::GetDir(Directory** out, DirEntry*, Directory*) {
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

// ---- explorer cursor ------------------------------------------------------------------------------
// The cursor is the volume's own match over its current folder; there is
// none until a folder has been entered, so nothing can be selected.

int Fat32Volume::GetShortName(char const* longName, char*) {
  Printf("Error generating short name for '%s'\n", longName != nullptr ? longName : "");
  return -1;
}

int Fat32Volume::MakePathName(char*) { return B_ENTRY_NOT_FOUND; }
int Fat32Volume::MakeDirName(char*) { return B_ENTRY_NOT_FOUND; }
int Fat32Volume::MakeLongFileName(char*) { return B_ENTRY_NOT_FOUND; }

int Fat32Volume::SetToRootDir() {
  ClearFileListEntries();
  return IsMounted() || IsHostDrive() ? static_cast<int>(B_ENTRY_NOT_FOUND) : static_cast<int>(ERR_NO_VOLUME);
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

// ---- file-management list of the volume id ---------------------------------------------------------

CDList<CFileManagementData>* Fat32Volume::OwnFileList() const {
  return theFileSystem != nullptr ? theFileSystem->FileList(volumeID) : nullptr;
}

void Fat32Volume::ClearFileListEntries() {
  CDList<CFileManagementData>* list = OwnFileList();
  if (list == nullptr) return;
  list->empty();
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

CFileManagementData* Fat32Volume::GetCurrentFileListEntry() {
  if (!fileListIterSet) return nullptr;
  CDListNode* node = fileListIter.node();
  return node != nullptr ? static_cast<CFileManagementData*>(node) : nullptr;
}

CFileManagementData* Fat32Volume::GetNextFileListEntry() {
  if (!fileListIterSet || fileListIter.node() == nullptr) return nullptr;
  return static_cast<CFileManagementData*>(++fileListIter);
}
