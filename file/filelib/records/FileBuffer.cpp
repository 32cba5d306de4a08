// An open file on any kind of volume.
#include "file/filelib/records/FileBuffer.h"

#include <cstring>

#include "RTXDebug.h"
#include "file/filelib/audio/EmbeddedFileAccess.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "platform/storage/StorageDefs.h"

namespace {

// Where the network drive's host folder lies; network buffers name their
// files below it.
constexpr char kNetMountPoint[] = "/boot/mnt";
constexpr size_t kNetMountPointLength = sizeof kNetMountPoint - 1;  // nine characters

}  // namespace

FileBuffer::FileBuffer(int m) : mode(m) {}

FileBuffer::~FileBuffer() = default;

int FileBuffer::WriteAt(long, void const*, int, int* written) {
  if (written != nullptr) *written = 0;
  return 0;
}

int FileBuffer::WaveDownsample(int, unsigned char*, unsigned long, int, int, unsigned long*) {
  return 0;
}

int FileBuffer::WaveDownsample(int, unsigned char*, unsigned long, int, unsigned char*) {
  return 0;
}

int FileBuffer::WriteBuffer(void const*, int, int* written) {
  if (written != nullptr) *written = 0;
  return 0;
}

int FileBuffer::ForceWrite(unsigned long*) { return 0; }

unsigned long FileBuffer::CurCluster() { return 0; }

FileBuffer* FileBuffer::NewBuffer(EmbeddedFileAccess* file, int mode, bool viaNetwork) {
  if (file == nullptr) return nullptr;
  FileVolume* volume = file->Volume();
  int const id = volume != nullptr ? volume->VolumeID() : -1;
  if (volume != nullptr && FileSystem::IsDOSDrive(id) && volume->ReadOnlyFlag()) {
    char path[B_PATH_NAME_LENGTH] = {};
    if (file->MakePathName(path) != 0) return nullptr;
    path[sizeof path - 1] = '\0';
    if (FileSystem::IsNetworkDrive(id) && viaNetwork) {
      // The remote path is the host path without the mount point; a path
      // outside it names nothing on the server.
      if (std::strncmp(path, kNetMountPoint, kNetMountPointLength) != 0 ||
          (path[kNetMountPointLength] != '/' && path[kNetMountPointLength] != '\0')) {
        Printf("FileBuffer::NewBuffer: %s is not on the network drive\n", path);
        return nullptr;
      }
      return new FTPFileBuffer(ZString(path + kNetMountPointLength), mode);
    }
    return new BeOSFileBuffer(ZString(path), mode);
  }
  if (id >= 0 && FileSystem::VolFileSysType(id) == FileSystem::kHFS) {
    Printf("FileBuffer::NewBuffer not available on hfs volumes\n");
    return nullptr;
  }
  return new EmbeddedFileBuffer(file, mode);
}
