// Version numbers of the program, and versions stamped into a file's modification time.
#include "VersionStamp.h"

namespace {
// Seconds field 31: no real time has it, so it marks a stamp.
constexpr unsigned kSecondsMark = 0x1F;
}  // namespace

int VersionStamp::TimeToVer(unsigned short word, unsigned int* major, unsigned int* minor) {
  if ((word & kSecondsMark) != kSecondsMark) {
    if (major) *major = 255;
    if (minor) *minor = 255;
    return 0;
  }
  unsigned int code = (word >> 5) & 0x3F;
  if (major) *major = (word >> 11) & 0x1F;
  if (minor) *minor = code < 50 ? code * 2 : code * 2 - 99;
  return 1;
}

unsigned short VersionStamp::VerToTime(unsigned int major, unsigned int minor) {
  unsigned int code = (minor % 2 == 1 && minor <= 17) ? minor / 2 + 50 : minor / 2;
  return static_cast<unsigned short>(((major & 0x1F) << 11) | ((code & 0x3F) << 5) | kSecondsMark);
}
