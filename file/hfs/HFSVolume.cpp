#include "file/hfs/HFSVolume.h"

#include <cstring>

#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "file/filelib/FileBuffer.h"
#include "file/filelib/FileSystem.h"
#include "file/hfs/hfs.h"
#include "file/scsi/SCSI.h"

namespace {

// A disk is HFS when either of its first two partitions mounts.
bool Recognise(int id) {
  for (int partition = 0; partition <= 1; ++partition) {
    if (hfsvol* volume = hfs_mount("", partition, HFS_MODE_READ_ONLY, id)) {
      hfs_umount(volume);
      return true;
    }
  }
  return false;
}

FileVolume* NewVolume(int id) { return new HFSVolume(id); }

int Initialise(int id) { return hfs_format("", 0, HFS_MODE_READ_WRITE, "MAC_HFS", 0, nullptr, id); }

bool Owns(FileVolume const* volume) { return dynamic_cast<HFSVolume const*>(volume) != nullptr; }

FileSystem::HFSEngine const kEngine{&Recognise, &NewVolume, &Initialise, &Owns};

}  // namespace

void HFSVolume::Register() { FileSystem::RegisterHFS(&kEngine); }

HFSVolume::HFSVolume(int id) : FileVolume(id) {}

HFSVolume::~HFSVolume() { Unmount(1); }

int HFSVolume::NotFound() { return B_ENTRY_NOT_FOUND; }

int HFSVolume::Mount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (force) Unmount(1);
  if (engine != nullptr) {
    ++mountCount;
    return 0;
  }
  for (int partition = 0; partition <= 1 && engine == nullptr; ++partition)
    engine =
        hfs_mount("", partition, readOnlyFlag ? HFS_MODE_READ_ONLY : HFS_MODE_READ_WRITE, volumeID);
  GetCapacity();
  if (engine == nullptr) return hfs_error() != 0 ? hfs_error() : ERR_NO_VOLUME;
  mountCount = 1;
  return 0;
}

int HFSVolume::Unmount(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (force)
    mountCount = 0;
  else if (mountCount > 0)
    --mountCount;
  if (mountCount == 0 && engine != nullptr) {
    hfs_umount(engine);
    engine = nullptr;
  }
  return 0;
}

int HFSVolume::Update(int) { return engine != nullptr ? 0 : ERR_NO_VOLUME; }

int HFSVolume::GetCapacity() {
  unsigned long blocks = 0, length = 0;
  int const status = SCSI::GetDriveSize(static_cast<unsigned>(volumeID), &blocks, &length);
  if (status == 0) capacity = static_cast<long long>(blocks) * static_cast<long long>(length);
  return status;
}

int HFSVolume::GetFileBuffer(FileBuffer** out, char const* path, int mode, bool, bool) {
  if (out == nullptr) return ERR_NO_MEMORY;
  *out = nullptr;
  if (engine == nullptr) return ERR_NO_VOLUME;
  // HFS paths separate components with ":".
  ZString hfsPath(path != nullptr ? path : "");
  std::string converted(path != nullptr ? path : "");
  for (char& c : converted)
    if (c == '/' || c == '\\') c = ':';
  *out = new HFSFileBuffer(engine, ZString(converted.c_str()), mode);
  return 0;
}

int HFSVolume::FileOpen(FileBuffer** out, char const* path, int mode, bool longName,
                        bool viaNetwork) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  int const status = GetFileBuffer(out, path, mode, longName, viaNetwork);
  if (status != 0) return status;
  return (*out)->Open(false);
}

int HFSVolume::FileClose(FileBuffer* buffer) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted()) return ERR_NO_VOLUME;
  if (buffer == nullptr) return ERR_FILE_NOT_FOUND;
  int const status = buffer->Close();
  if (status == 0) delete buffer;
  return status;
}

int HFSVolume::LoadFile(char const*, unsigned char** data, unsigned long* size) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  return ERR_NO_VOLUME;
}

int HFSVolume::ReadSectors(void* buffer, unsigned long first, unsigned int count) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  for (unsigned int i = 0; i < count; ++i) {
    int const status = theFileSystem->ReadSector(volumeID, static_cast<char*>(buffer) + i * 512,
                                                 first + i, 0, 0, 0, 512);
    if (status != 0) return status;
  }
  return 0;
}

int HFSVolume::WriteSectors(void const* buffer, unsigned long first, unsigned int count) const {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  for (unsigned int i = 0; i < count; ++i) {
    int const status = theFileSystem->WriteSector(
        volumeID, static_cast<char const*>(buffer) + i * 512, first + i, 0, 0, 0, 512);
    if (status != 0) return status;
  }
  return 0;
}

namespace {
int NothingSelected(unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return B_ENTRY_NOT_FOUND;
}
}  // namespace

int HFSVolume::SetToParentDir(char*, char const*, char const*, unsigned long* flags) {
  return NothingSelected(flags);
}
int HFSVolume::OpenCurrentDirectory(char*, char*, unsigned long* flags) {
  return NothingSelected(flags);
}
int HFSVolume::SelectFile(char*, char const*, int, unsigned long* flags) {
  return NothingSelected(flags);
}
int HFSVolume::SelectFirstFile(char*, int, unsigned long* flags) { return NothingSelected(flags); }
int HFSVolume::SelectLastFile(char*, int, unsigned long* flags) { return NothingSelected(flags); }
int HFSVolume::SelectNextFile(char*, char, int, unsigned long* flags) {
  return NothingSelected(flags);
}
int HFSVolume::SelectNextFile(char*, int, unsigned long* flags, bool) {
  return NothingSelected(flags);
}
int HFSVolume::SelectPrevFile(char*, int, unsigned long* flags) { return NothingSelected(flags); }

void HFSVolume::ClearFileListEntries() {
  if (theFileSystem == nullptr) return;
  if (auto* list = theFileSystem->FileList(volumeID)) list->empty();
}
