// The boot sector of a FAT drive, as the volume manager reads it to tell the
// kind of a medium: OEM name, geometry and volume label.
#pragma once

#include <cstdint>

class BootSector {
 public:
  static constexpr int kSize = 512;

  // Reads a drive's boot sector (after its partition table when sector 0
  // holds one) and makes the object in *out (null when none could be made).
  // Returns the read's status.
  static int Read(int id, BootSector** out, unsigned short sectorSize);

  // From the bytes of a sector; firstSector is where it was read.
  BootSector(int id, unsigned char const* sector, unsigned long firstSector);
  virtual ~BootSector();
  BootSector(BootSector const&) = delete;
  BootSector& operator=(BootSector const&) = delete;

  // The sector carries the boot signature and a sane geometry.
  virtual bool IsValid() const;
  // The 8-character OEM name, terminated.
  char const* OEMName() const { return oemName; }
  // The volume label (11 characters at most, trailing blanks removed).
  virtual char const* VolumeLabel() const { return volumeLabel; }
  int VolumeID() const { return volumeID; }
  unsigned short BytesPerSector() const { return bytesPerSector; }
  unsigned char SectorsPerCluster() const { return sectorsPerCluster; }
  unsigned long BytesPerCluster() const {
    return static_cast<unsigned long>(bytesPerSector) * sectorsPerCluster;
  }
  unsigned long TotalSectors() const { return totalSectors; }
  unsigned long FirstSector() const { return firstSector; }
  bool IsFAT32() const { return fat32; }

 private:
  int32_t volumeID;
  unsigned long firstSector;
  unsigned char raw[kSize];
  char oemName[9] = {};
  char volumeLabel[12] = {};
  unsigned short bytesPerSector = 0;
  unsigned char sectorsPerCluster = 0;
  unsigned long totalSectors = 0;
  bool fat32 = false;
};
