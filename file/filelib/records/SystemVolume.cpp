// One volume slot of the volume manager, one per volume id 0 to 20.
#include "file/filelib/records/SystemVolume.h"

#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"

SystemVolume::SystemVolume(int id) : volumeID(id) {}

SystemVolume::~SystemVolume() = default;

char SystemVolume::DriveLetter() const { return FileSystem::VolumeToLetter(volumeID); }

int SystemVolume::DeviceType() const {
  unsigned long capacity = 0;
  unsigned short size = 512;
  int type = -1;
  if (SCSI::Device(static_cast<unsigned>(volumeID)) == nullptr) return -1;
  SCSI::CheckDrive(static_cast<unsigned>(volumeID), &capacity, &size, &type, nullptr);
  return type;
}

int SystemVolume::ReadSectors(void* buffer, unsigned long first, unsigned int count) {
  int const status =
      SCSI::ReadSectors(static_cast<unsigned>(volumeID), buffer, first,
                        static_cast<unsigned short>(sectorSize), static_cast<int>(count));
  if (FILESYS_DebugFlag == 2)
    SCSI::Dump("Read", static_cast<unsigned char const*>(buffer),
               static_cast<int>(count * static_cast<unsigned>(sectorSize)));
  return status;
}

int SystemVolume::WriteSectors(void const* buffer, unsigned long first, unsigned int count) const {
  int const status =
      SCSI::WriteSectors(static_cast<unsigned>(volumeID), buffer, first,
                         static_cast<unsigned short>(sectorSize), static_cast<int>(count));
  if (FILESYS_DebugFlag == 2)
    SCSI::Dump("Write", static_cast<unsigned char const*>(buffer),
               static_cast<int>(count * static_cast<unsigned>(sectorSize)));
  return status;
}
