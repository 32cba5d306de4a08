// Version numbers of the program, and versions stamped into a file's
// modification time as a FAT time word whose seconds field is 31.
#pragma once

class VersionStamp {
 public:
  // Non-zero when a version was found for the file (null: the program itself).
  static int Vantle(char const* path, unsigned int* major, unsigned int* middle,
                    unsigned int* minor, unsigned int* variety);
  // 1 and the numbers for a stamp; 0 with 255 and 255 otherwise.
  static int TimeToVer(unsigned short word, unsigned int* major, unsigned int* minor);
  static unsigned short VerToTime(unsigned int major, unsigned int minor);
};
