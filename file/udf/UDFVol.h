// Recognition of optical media by their sectors: the ECMA-167 volume
// recognition sequence (is this a UDF medium?), the descriptor tag check and
// CRC of the UDF volume structures, and the reader of a volume descriptor
// sequence that the volume-name lookup uses.
//
// Every descriptor examined is reported to the debug log. The verification
// error record is global, so two sequence readers must not run at once.
#pragma once

#include <cstdint>

class FileVolume;

// Descriptor tag, the first 16 bytes of every UDF descriptor (little-endian
// on the medium; read it with the byte accessors below, not by members).
struct tag {
  uint16_t tagIdent;
  uint16_t descVersion;
  uint8_t tagChecksum;
  uint8_t reserved;
  uint16_t tagSerialNum;
  uint16_t descCRC;
  uint16_t descCRCLength;
  uint32_t tagLocation;
};
static_assert(sizeof(tag) == 16, "a descriptor tag is 16 bytes");

// Tag identifiers.
enum : unsigned short {
  kTagNone = 0,
  kTagPVD = 1,   // primary volume descriptor
  kTagAVDP = 2,  // anchor volume descriptor pointer
  kTagVDP = 3,   // volume descriptor pointer
  kTagIUVD = 4,  // implementation use volume descriptor
  kTagPD = 5,    // partition descriptor
  kTagLVD = 6,   // logical volume descriptor
  kTagUSD = 7,   // unallocated space descriptor
  kTagTD = 8,    // terminating descriptor
  kTagAny = 0xFFFF,
};

// Verification error codes.
enum : int32_t {
  kUDFErrTagIdent = 1,
  kUDFErrTagLocation = 2,
  kUDFErrTagChecksum = 3,
  kUDFErrDescCRC = 4,
  kUDFErrCRCLength = 14,
  kUDFErrExtentOverlap = 17,
  kUDFErrNoMemory = 23,
};

struct UDFError {
  int32_t code = 0;  // 0: none
  uint32_t location = 0;
  uint32_t expected = 0;
  uint32_t found = 0;
};

// The global verification error record.
extern UDFError Error;

// ReadVDS fills five one-sector slots in this order; a slot whose tag
// identifier is 0 is empty.
enum : int { kSlotPVD = 0, kSlotLVD = 1, kSlotIUVD = 2, kSlotUSD = 3, kSlotPD = 4, kNumSlots = 5 };

// Field offsets within the descriptors.
enum : int {
  kVDSequenceNumber = 16,  // every volume descriptor, 4 bytes
  kAVDPMainLength = 16,
  kAVDPMainLocation = 20,
  kVDPNextLength = 20,
  kVDPNextLocation = 24,
  kPVDVolumeId = 24,  // 32-byte d-string
  kPVDVolumeSetId = 72,
  kPVDCharSet = 200,
  kPDNumber = 22,
  kLVDCharSet = 20,
  kLVDVolumeId = 84,  // 128-byte d-string
};

// Little-endian fields of a descriptor.
inline uint16_t UDFRead16(unsigned char const* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t UDFRead32(unsigned char const* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The ECMA-167 CRC (x^16 + x^12 + x^5 + 1, initial 0, most significant bit
// first) of `length` bytes; 0xFFFF without computing above 2032 bytes.
unsigned short DoCRC(unsigned char* data, int length);

// Checks a tag against the sector it was read from. The tag must lie at the
// start of a buffer holding at least 16 + maxCrcLength bytes (and never less
// than 16 + 2032 when maxCrcLength exceeds that). 0 when it passes; 12 bad
// checksum or CRC, 11 wrong identifier (expectedId 0xFFFF takes any), 1 CRC
// length out of range or tag location differing. Only checks while no error
// is recorded; the first failure is recorded in Error.
int CheckTag(tag* descriptorTag, unsigned long location, unsigned short expectedId,
             int minCrcLength, int maxCrcLength);

// Reads the volume descriptor sequence at [location, location + length
// bytes) of an open device into five slots of sectorSize bytes each,
// following descriptor pointers. 0, or 23 without memory.
int ReadVDS(long descriptor, unsigned char* slots, char* sequenceName, unsigned long location,
            unsigned long length, unsigned long sectorSize);

// OSTA compressed unicode of `length` bytes (the compression id first) into
// `out` (at least `length` bytes), terminated. Characters outside 0x20 to
// 0x7E of the 16-bit form become ".".
void convertDchars(char* label, char* data, unsigned char length, char* out);
// A d-string of fieldLength bytes, its used length in its last byte.
void convertDstring(char* label, char* field, unsigned char fieldLength, char* out);

void ClearError();
// Logs the recorded error, if any, and clears it.
void DumpError();

class UDFVol {
 public:
  static constexpr int kMaxExtents = 99;
  static constexpr int kExtentNameSize = 64;

  struct Extent {
    uint32_t length;  // sectors
    uint32_t first;
    char name[kExtentNameSize];
  };

  UDFVol(FileVolume* volume, unsigned short sectorSize, unsigned long sectorCount);
  virtual ~UDFVol();
  UDFVol(UDFVol const&) = delete;
  UDFVol& operator=(UDFVol const&) = delete;

  // True when VerifyVRS finds a UDF recognition sequence.
  bool IsMediaUDF(int scsiId);
  // 0 when the recognition sequence marks a UDF medium: BEA01 after the ISO
  // 9660 descriptors, ending at TEA01 without a read failure.
  int VerifyVRS(int scsiId);
  // Reads recognition descriptor `index` (2048 bytes, at least one sector)
  // into `buffer` (kLineSize bytes of `line` take the log prefix); the read
  // status.
  int ReadVRD(int scsiId, char* line, unsigned char* buffer, int index);
  // Records an extent in first-sector order; true when it overlaps one
  // already recorded (the volume's own error record then holds 17).
  bool TrackVolSpace(unsigned long firstSector, unsigned long length, char* name);

  static constexpr int kLineSize = 256;

  FileVolume* Volume() const { return volume; }
  unsigned short SectorSize() const { return sectorSize; }
  UDFError const& OwnError() const { return error; }
  int NSRVersion() const { return nsrVersion; }
  bool NSRFound() const { return nsrFound; }
  int ExtentCount() const { return extentCount; }
  Extent const& ExtentAt(int index) const { return extents[index]; }

 private:
  unsigned long SectorsPerDescriptor() const;
  unsigned long FirstVRSSector() const;
  unsigned long BufferSize() const;

  FileVolume* volume;
  unsigned short sectorShift;
  unsigned short sectorSize;
  [[maybe_unused]] unsigned short blockSize;  // the sector size again
  [[maybe_unused]] uint32_t lastSector;
  uint32_t sessionStart = 0;
  UDFError error;
  int nsrVersion = 0;
  bool nsrFound = false;
  Extent extents[kMaxExtents] = {};
  int extentCount = 0;
};
