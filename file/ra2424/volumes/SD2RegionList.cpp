// The region list resource ("ddRL" 1000) of a Sound Designer II file: one region.
#include "file/ra2424/volumes/SD2RegionList.h"

#include <cstring>

uint16_t SwapBytePtrWord(const unsigned char* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

uint32_t SwapBytePtrLong(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

uint16_t SwapWord(uint16_t n) { return static_cast<uint16_t>(n << 8 | n >> 8); }

uint32_t SwapLong(uint32_t n) {
  return (n << 24) | ((n & 0xFF00u) << 8) | ((n >> 8) & 0xFF00u) | (n >> 24);
}

// These two store the bytes in host order, at any alignment; the caller applies ToBig first for
// the disk form.
void CopyWordToBytePtr(uint16_t n, unsigned char* b) { std::memcpy(b, &n, 2); }
void CopyLongToBytePtr(uint32_t n, unsigned char* b) { std::memcpy(b, &n, 4); }

int ConvertPascalToCString(char* text) {
  // Read as unsigned, or a length byte above 127 would turn negative. The limit of 31 leaves room
  // for the terminator in a 32-byte name.
  int n = static_cast<unsigned char>(text[0]);
  if (n > 31) n = 31;
  std::memmove(text, text + 1, static_cast<size_t>(n));
  text[n] = 0;
  return n;
}

int ConvertCToPascalString(char* text) {
  // "Kick" becomes the byte 4 followed by the four letters. The moved text overlaps itself, hence
  // memmove.
  int n = static_cast<int>(strnlen(text, 31));
  std::memmove(text + 1, text, static_cast<size_t>(n));
  text[0] = static_cast<char>(n);
  return n;
}

namespace {
bool HostIsBig() {
  // The value 1 has a zero first byte only on a big-endian host.
  uint16_t const one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}
uint32_t ToBig(uint32_t n) { return HostIsBig() ? n : SwapLong(n); }
uint16_t ToBig(uint16_t n) { return HostIsBig() ? n : SwapWord(n); }
}  // namespace

SD2RegionRec::SD2RegionRec(const unsigned char* disk) {
  // The numbers stay big-endian until SwapFields runs; the name follows them at 6 * 4 = 24.
  std::memcpy(mNumbers, disk, sizeof mNumbers);
  std::memcpy(mName, disk + 24, kNameSize);
}

void SD2RegionRec::SwapFields(SessionSwapDir direction) {
  // The same swap both ways: disk form is big-endian.
  for (uint32_t& n : mNumbers) n = ToBig(n);
  if (direction == kSwapToDisk) {
    // Ends the name before its length is measured.
    mName[kNameSize - 1] = 0;
    ConvertCToPascalString(mName);
  } else {
    ConvertPascalToCString(mName);
  }
}

void SD2RegionRec::ToBytes(unsigned char* out) const {
  std::memcpy(out, mNumbers, sizeof mNumbers);
  std::memcpy(out + 24, mName, kNameSize);
}

SD2RegionList::SD2RegionList(const unsigned char* data, unsigned long length) {
  // Short data leaves mRegion null, and GetRecordTime then answers 0.
  if (!data || length < kMemSize) return;
  mHeader = SwapBytePtrWord(data);
  // The numbers lie at 2, 6, 10 and 14, which puts the record at 18.
  for (int i = 0; i < 4; ++i) mNumbers[i] = SwapBytePtrLong(data + 2 + 4 * i);
  mRegion = new SD2RegionRec(data + kRecordAt);
  mRegion->SwapFields(kSwapFromDisk);
}

SD2RegionList::SD2RegionList(const char* name, uint32_t recordTime, uint32_t creationDate,
                             uint32_t samples)
    : mHeader(1),
      mNumbers{12, SD2RegionRec::kDiskSize, creationDate, 1},
      mRegion(new SD2RegionRec) {
  mRegion->mNumbers[2] = samples;
  mRegion->mNumbers[4] = mRegion->mNumbers[5] = recordTime;
  // Copying at most 31 characters keeps the zero in the last byte.
  if (name) std::strncpy(mRegion->mName, name, 31);
}

void SD2RegionList::OutputToMem(unsigned char* out) {
  CopyWordToBytePtr(ToBig(mHeader), out);
  for (int i = 0; i < 4; ++i) CopyLongToBytePtr(ToBig(mNumbers[i]), out + 2 + 4 * i);
  if (!mRegion) {
    // Without a region the output still fills all 74 bytes.
    std::memset(out + kRecordAt, 0, SD2RegionRec::kDiskSize);
    return;
  }
  mRegion->SwapFields(kSwapToDisk);
  mRegion->ToBytes(out + kRecordAt);
}
