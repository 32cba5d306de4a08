// Writes an empty Mac disk: an Apple partition map, optionally an HFS
// wrapper volume whose free space is one embedded HFS+ volume, and the HFS+
// volume with its allocation bitmap, an empty extents overflow B-tree and a
// catalog that holds only the root folder. The disk is reached only through
// G_SCSI; 512-byte-sector devices only.
#pragma once

#include <string>
#include <vector>

namespace TLHfsPlusFormat {

enum : unsigned long {
  HFSVolNameLen = 27,
  HFSPlusDefaultBlockSize = 4096,
  OffsetToPartition = 192,
  HFSPlusMaxFileNameChars = 255,
  BytesPerSector = 512,
  HFSNodeSize = 512,
  MDBStart = 2,
  VolBitMapStart = 3,
  HFSSigWord = 0x4244,
  HFSPlusSigWord = 0x482B,
  HFSPlusVersion = 4,
};

// Rounds up to a multiple.
unsigned long RoundUp(unsigned long value, unsigned long multiple);

class HfsPlusFormat {
 public:
  explicit HfsPlusFormat(unsigned char wrap);
  virtual ~HfsPlusFormat();

  // True once the disk is written; false when it cannot be (no capacity,
  // sectors other than 512 bytes, a name that is not UTF-8, no memory) or a
  // write fails.
  bool InitializeDisk(int bus, int id);
  void SetVolumeName(char const* name);

  // What the last format made, for callers and tests.
  unsigned long VolumeFirstSector() const { return volumeOffset; }
  unsigned long VolumeSectors() const { return lastSector; }

  unsigned long CalcBTreeClumpSize(unsigned long blockSize, unsigned long nodeSize,
                                   unsigned long sectors, int isCatalog) const;

 private:
  bool WriteHFSWrapper(unsigned long& sectors, unsigned long& offset);
  bool InternalInitializeHFSPlus();
  void SetHfsPlusProperties();
  void SetHfsWrapperProperties(unsigned long sectors);
  bool WriteMinPartitionTable(unsigned long partitionSectors);
  bool WriteBuffer(unsigned long sector, unsigned char const* buffer, unsigned long length);
  bool ClearDisk(unsigned long sector, unsigned long count);

  unsigned short signature = 0;
  unsigned long blockSize = 0;
  unsigned long rsrcClump = 0, dataClump = 0;
  unsigned long nextCatalogId = 19;
  unsigned long catalogClump = 0, catalogNodeSize = 4096;
  unsigned long extentsClump = 0, extentsNodeSize = 512;
  unsigned long attributesClump = 0, attributesNodeSize = 4096;
  unsigned long allocationClump = 0;
  unsigned long createDate = 0;
  unsigned long hfsPlusBlockInSectors = 8;
  unsigned bus = 0, id = 0;
  unsigned long lastSector = 0;
  unsigned long sectorSize = 512;
  unsigned long volumeOffset = 0;
  unsigned char wrap;
  std::string volumeName = "MacDisk";
  std::vector<unsigned short> unicodeName;
  bool writeFailed = false;
};

}  // namespace TLHfsPlusFormat
