// One volume slot of the volume manager, one per volume id 0 to 20: the id,
// its sector size and the volume object currently installed for it.
#pragma once

#include <cstdint>

class FileVolume;

class SystemVolume {
 public:
  explicit SystemVolume(int id);
  // The installed volume is not owned: destroying the slot leaves it alone.
  virtual ~SystemVolume();
  SystemVolume(SystemVolume const&) = delete;
  SystemVolume& operator=(SystemVolume const&) = delete;

  int VolumeID() const { return volumeID; }
  int SectorSize() const { return sectorSize; }
  char DriveLetter() const;
  // As the SCSI drive check reports it; -1 without a drive.
  int DeviceType() const;

  FileVolume* GetFileVolume() const { return fileVolume; }
  void SetFileVolume(FileVolume* volume) { fileVolume = volume; }

  // Through the SCSI layer with the slot's id and sector size; with
  // FILESYS_DebugFlag 2 the bytes are dumped under "Read" or "Write".
  int ReadSectors(void* buffer, unsigned long first, unsigned int count);
  int WriteSectors(void const* buffer, unsigned long first, unsigned int count) const;

 private:
  int32_t volumeID;
  int32_t sectorSize = 512;
  FileVolume* fileVolume = nullptr;
};
