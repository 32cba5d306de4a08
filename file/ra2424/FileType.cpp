/*
 * Derives a sound file's type code from its kind and sample size, and turns decimal text into a
 * 64-bit number.
 */
#include "file/ra2424/FileType.h"

FileType::FileType(SoundDataType kind, unsigned long sampleSize, int) {
  FileTypeEnum code = 4;
  if (kind == 1)
    code = 8;
  else if (kind == 2)
    code = 10;
  else if (kind == 3)
    code = 6;
  mCode = code + (sampleSize == 3 ? 1 : 0);
}

long long my_atoi(const char* text) {
  if (!text) return 0;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  unsigned long long value = 0;
  for (; *text; ++text) {
    // Wraps at 32 bits before the 64-bit sum, so a space adds 4294967280 instead of taking 16
    // away.
    uint32_t const digit =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)) - 48);
    value = value * 10u + digit;
  }
  return negative ? static_cast<long long>(0ull - value) : static_cast<long long>(value);
}
