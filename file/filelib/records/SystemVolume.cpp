// One volume slot of the volume manager, one per volume id 0 to 20.
#include "file/filelib/records/SystemVolume.h"

#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"

// Turns calls on a slot into FileSystem and SCSI calls keyed by its volume id, with both transfers
// handing their status and buffer through one helper that can log the bytes and returns that
// status unchanged.
SystemVolume::SystemVolume(int id) : volumeID(id) {}

SystemVolume::~SystemVolume() = default;

char SystemVolume::DriveLetter() const { return FileSystem::VolumeToLetter(volumeID); }

int SystemVolume::DeviceType() const { return FileSystem::DeviceTypeOf(volumeID); }

namespace {

// The sectors moved, shown at the deepest debug level.
int Dumped(char const* what, int status, void const* buffer, unsigned int count, int sectorSize) {
  // A non-zero status does not suppress the dump. The length is in bytes: 4 sectors of 512 give
  // 2048.
  if (FILESYS_DebugFlag == 2)
    SCSI::Dump(what, static_cast<unsigned char const*>(buffer),
               static_cast<int>(count * static_cast<unsigned>(sectorSize)));
  return status;
}

}  // namespace

int SystemVolume::ReadSectors(void* buffer, unsigned long first, unsigned int count) {
  // The transfer is an argument, so it finishes before the helper's body looks at the buffer.
  return Dumped("Read",
                SCSI::ReadSectors(static_cast<unsigned>(volumeID), buffer, first,
                                  static_cast<unsigned short>(sectorSize), static_cast<int>(count)),
                buffer, count, sectorSize);
}

int SystemVolume::WriteSectors(void const* buffer, unsigned long first, unsigned int count) const {
  return Dumped(
      "Write",
      SCSI::WriteSectors(static_cast<unsigned>(volumeID), buffer, first,
                         static_cast<unsigned short>(sectorSize), static_cast<int>(count)),
      buffer, count, sectorSize);
}
