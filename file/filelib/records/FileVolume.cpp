// The abstract volume: the one interface through which the program uses any volume.
#include "file/filelib/records/FileVolume.h"

#include <cstring>

#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"

// Holds what every kind of volume has in common: the answers for operations an implementation does
// not take over, a few facts derived from the id, and one shared way of opening a file buffer. The
// id is the key to the drive letter, device type and sector size, which are asked afresh on each
// call and not stored. It also sets the starting read-only flag, which can be changed later.
FileVolume::FileVolume(int id) : volumeID(id), readOnlyFlag(id >= FileSystem::kFloppyID ? 1 : 0) {}

FileVolume::~FileVolume() = default;

char FileVolume::DriveLetter() const { return FileSystem::VolumeToLetter(volumeID); }

int FileVolume::DeviceType() const { return FileSystem::DeviceTypeOf(volumeID); }

unsigned short FileVolume::SectorSize() const {
  unsigned long capacity = 0;
  // This preset is what the caller gets when the drive check writes no sector size.
  unsigned short sectorSize = 512;
  SCSI::CheckDrive(static_cast<unsigned>(volumeID), &capacity, &sectorSize, nullptr, nullptr);
  return sectorSize;
}

void FileVolume::GetVolumeName(char* name) const {
  if (name == nullptr) return;
  // The whole 256-byte field is copied however short the name is, so the caller's buffer must have
  // room for all of it. The last byte is then forced to zero, so even a name that fills the field
  // ends.
  std::memcpy(name, volumeName, sizeof volumeName);
  name[kVolumeNameSize - 1] = 0;
}

unsigned long FileVolume::BytesPerCluster() const { return 0x20000; }
unsigned long FileVolume::SamplesPerCluster() const { return 0x10000; }
unsigned long FileVolume::UnusedBytesPerCluster() const { return 0; }
bool FileVolume::IsRFSAligned() const { return false; }
bool FileVolume::IsNativeBWAV() const { return false; }
bool FileVolume::HasAudioMegaClusters() const { return false; }
int FileVolume::AudioMegaCount() const { return 1; }
unsigned long FileVolume::BytesPerAudioCluster() const {
  // Both factors are virtual calls, so a volume that overrides only one of them still gets a
  // matching product. The defaults give 0x20000 * 1 bytes; a count of 4 would give 0x80000.
  return BytesPerCluster() * static_cast<unsigned long>(AudioMegaCount());
}
void FileVolume::Dump() const {}

int FileVolume::Mount(int) { return ERR_NO_VOLUME; }
int FileVolume::Initialize(char const*, unsigned short) { return ERR_NO_VOLUME; }
int FileVolume::TransferSystem(char const*) { return ERR_NO_VOLUME; }
int FileVolume::TransferSystem(FileImage const*) { return ERR_NO_VOLUME; }
int FileVolume::Unmount(int) { return ERR_NO_VOLUME; }
void FileVolume::UnmountFloppy() {}
int FileVolume::Update(int) { return ERR_NO_VOLUME; }
bool FileVolume::IsDirty() const { return false; }
bool FileVolume::IsMounted() const { return false; }
int FileVolume::CheckIntegrity(Fault*) { return ERR_NO_VOLUME; }
long long FileVolume::Capacity() { return 0; }
void FileVolume::Capacity(long long) {}
int FileVolume::GetCapacity() { return 0; }
long long FileVolume::FreeBytes() { return 0; }
long long FileVolume::FreeKBytes(int) { return 0; }
// A volume without a recovery mark counts as closed, and the caller's mark buffer is left
// untouched.
bool FileVolume::ClosedForCFT(char*) { return true; }
void FileVolume::CloseForCFT() {}
void FileVolume::OpenForCFT() {}
int FileVolume::AudioDirMatch() { return 1; }
void FileVolume::AudioDirMatch(int) {}
int FileVolume::RawWaveDataFileName(char*) { return -1; }

int FileVolume::OpenThroughBuffer(FileBuffer** out, char const* path, int mode, bool longName,
                                  bool viaNetwork) {
  // Held until return, so that making the buffer and opening it are one step for other tasks.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  int const status = GetFileBuffer(out, path, mode, longName, viaNetwork);
  if (status != 0) return status;
  int const opened = (*out)->Open(false);
  // The caller takes over the buffer only when it opened. Otherwise it is freed here and the
  // pointer cleared, so that nobody closes or frees it a second time.
  if (opened != 0) {
    delete *out;
    *out = nullptr;
  }
  return opened;
}
