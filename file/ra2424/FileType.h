// File types of sound files (one small code for container, byte order and
// sample width) and the decimal conversion of attribute and keyword values.
#pragma once

#include <cstdint>

#include "file/ra2424/SoundData.h"

class FileType {
 public:
  explicit FileType(FileTypeEnum code) : mCode(code) {}
  // 8 for kind 1, 10 for kind 2, 6 for WAV, 4 otherwise; one more for 24-bit
  // (sample size 3). The format is not read.
  FileType(SoundDataType kind, unsigned long sampleSize, int format);
  FileTypeEnum GetFileType() const { return mCode; }

 private:
  FileTypeEnum mCode;
};

// Signed 64-bit value of a decimal text: a leading "-" negates, every other
// byte counts as a digit (code minus 48), wrapping without a limit.
long long my_atoi(const char* text);
