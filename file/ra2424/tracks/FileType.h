// File types of sound files (one small code for container, byte order and
// sample width) and the decimal conversion of attribute and keyword values.
// Every property comes from one table of 22 rows; the live codes are 4 to
// 11 (even 16-bit, odd 24-bit: SDII, WAV, plain native, plain big-endian).
#pragma once

#include <cstdint>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class FileType {
 public:
  enum { kNumFileTypes = 22 };
  explicit FileType(FileTypeEnum code) : mCode(code) {}
  // 8 for kind 1, 10 for kind 2, 6 for WAV, 4 otherwise; one more for 24-bit
  // (sample size 3). The format is not read.
  FileType(SoundDataType kind, unsigned long sampleSize, int format);
  FileTypeEnum GetFileType() const { return mCode; }

  // Columns of the code's row; a code outside the table reads the row of a
  // 16-bit Sound Designer II file.
  SoundDataType GetSoundDataType() const;
  EndianType GetEndianType() const;
  SampleSizeType GetSampleSizeType() const;
  unsigned long GetSampleSizeInBytes() const;

  // The type a volume of that kind records for this sample size: memory 8,
  // host and DOS 6, any other 4; one more when the size is 3 bytes.
  FileTypeEnum TranslateFileType(VolumeType volumeType) const;
  static FileTypeEnum TranslateRecFileType(FileTypeEnum code, VolumeType volumeType) {
    return FileType(code).TranslateFileType(volumeType);
  }

 private:
  FileTypeEnum mCode;
};

// Signed 64-bit value of a decimal text: a leading "-" negates, every other
// byte counts as a digit (code minus 48), wrapping without a limit.
long long my_atoi(const char* text);
