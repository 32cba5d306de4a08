// The region list resource ("ddRL" 1000) of a Sound Designer II file: one
// region, read for the file's record time and written when that attribute
// is stored, in its 74-byte big-endian disk form.
#pragma once

#include <cstdint>

// Big-endian numbers at a byte pointer, byte swaps, and the plain stores.
uint16_t SwapBytePtrWord(const unsigned char* bytes);
uint32_t SwapBytePtrLong(const unsigned char* bytes);
uint16_t SwapWord(uint16_t number);
uint32_t SwapLong(uint32_t number);
void CopyWordToBytePtr(uint16_t number, unsigned char* bytes);
void CopyLongToBytePtr(uint32_t number, unsigned char* bytes);
// In place, at most 31 characters; each answers the length.
int ConvertPascalToCString(char* text);
int ConvertCToPascalString(char* text);

enum SessionSwapDir { kSwapFromDisk = 0, kSwapToDisk = 1 };

class SD2RegionRec {
 public:
  enum { kDiskSize = 56, kNameSize = 32 };
  SD2RegionRec() {}
  // The record's 56 disk bytes, as they lie.
  explicit SD2RegionRec(const unsigned char* disk);
  void SwapFields(SessionSwapDir direction);
  void ToBytes(unsigned char* out) const;

  uint32_t mNumbers[6] = {0, 0, 0, 0, 0, 0};
  char mName[kNameSize] = {};
};

class SD2RegionList {
 public:
  enum { kMemSize = 74, kRecordAt = 18 };
  // No region when the data holds 73 bytes or fewer.
  SD2RegionList(const unsigned char* data, unsigned long length);
  SD2RegionList(const char* name, uint32_t recordTime, uint32_t creationDate, uint32_t samples);
  SD2RegionList(const SD2RegionList&) = delete;
  SD2RegionList& operator=(const SD2RegionList&) = delete;
  ~SD2RegionList() { delete mRegion; }

  unsigned long GetMemSize() const { return kMemSize; }
  // Leaves the region in disk form: a list is written once.
  void OutputToMem(unsigned char* out);
  SD2RegionRec* GetRegion() const { return mRegion; }
  // Number 4 of the region.
  uint32_t GetRecordTime() const { return mRegion ? mRegion->mNumbers[4] : 0; }

  uint16_t mHeader = 0;
  uint32_t mNumbers[4] = {0, 0, 0, 0};

 private:
  SD2RegionRec* mRegion = nullptr;
};
