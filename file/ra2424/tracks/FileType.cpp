// File types of sound files (one small code for container, byte order and sample width).
#include "file/ra2424/tracks/FileType.h"

namespace {
// One row per file type code, read through Row. Code 9, for example, gives kind 1, endian 0, size
// type 3 and 3 bytes.
struct FileInfo {
  int32_t mKind, mEndian, mSizeType, mBytes, mFormat;
};

// Rows 0 to 3 and 12 to 21 only fill the table.
constexpr FileInfo cFileInfo[FileType::kNumFileTypes] = {
    {6, 1, 1, 1, 7}, {6, 1, 3, 3, 7}, {6, 1, 1, 1, 7}, {6, 1, 3, 3, 7}, {6, 1, 1, 2, 7},
    {6, 1, 3, 3, 7}, {3, 0, 1, 2, 7}, {3, 0, 3, 3, 7}, {1, 0, 1, 2, 8}, {1, 0, 3, 3, 8},
    {2, 1, 1, 2, 8}, {2, 1, 3, 3, 8}, {6, 1, 1, 1, 7}, {6, 1, 3, 3, 7}, {6, 1, 1, 1, 7},
    {6, 1, 3, 3, 7}, {6, 1, 1, 1, 7}, {6, 1, 3, 3, 7}, {6, 1, 1, 1, 7}, {6, 1, 3, 3, 7},
    {6, 1, 1, 1, 7}, {6, 1, 3, 3, 7},
};

const FileInfo& Row(FileTypeEnum code) {
  // A stray code must not read outside the table.
  return code >= 0 && code < FileType::kNumFileTypes ? cFileInfo[code] : cFileInfo[4];
}
}  // namespace

FileType::FileType(SoundDataType kind, unsigned long sampleSize, int) {
  FileTypeEnum code = 4;
  if (kind == 1)
    code = 8;
  else if (kind == 2)
    code = 10;
  else if (kind == 3)
    code = 6;
  // The base codes are the 16-bit ones, and each is followed by its 24-bit partner: kind 3 with
  // size 3 gives 6 + 1 = 7. Any size other than 3 counts as 16-bit.
  mCode = code + (sampleSize == 3 ? 1 : 0);
}

SoundDataType FileType::GetSoundDataType() const { return Row(mCode).mKind; }
EndianType FileType::GetEndianType() const { return Row(mCode).mEndian; }
SampleSizeType FileType::GetSampleSizeType() const {
  return static_cast<SampleSizeType>(Row(mCode).mSizeType);
}
unsigned long FileType::GetSampleSizeInBytes() const {
  return static_cast<unsigned long>(Row(mCode).mBytes);
}

// Only the sample width is carried over; the container follows from the volume. Code 11, with 3
// bytes per sample, becomes 8 + 1 = 9 on a memory volume.
FileTypeEnum FileType::TranslateFileType(VolumeType volumeType) const {
  FileTypeEnum code = 4;
  if (volumeType == kMemoryVolume)
    code = 8;
  else if (volumeType == kNativeVolume || volumeType == kFat32Volume)
    code = 6;
  return code + (GetSampleSizeInBytes() == 3 ? 1 : 0);
}

// "-25" builds 2, then 25, and is negated at the end. Null, "" and "-" all give 0.
long long my_atoi(const char* text) {
  if (!text) return 0;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  // Unsigned, so that overflow and the final negation wrap in a defined way.
  unsigned long long value = 0;
  for (; *text; ++text) {
    uint32_t const digit =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)) - 48);
    value = value * 10u + digit;
  }
  return negative ? static_cast<long long>(0ull - value) : static_cast<long long>(value);
}
