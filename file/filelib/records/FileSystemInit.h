// The format table new volumes are laid out from, and the progress
// interface of FileSystem::Format.
#pragma once

#include <cstdint>

// Default geometry of one format kind (the low byte of a format).
struct FormatSize {
  uint32_t cylinders;  // count less one; not used by the layout
  uint32_t heads;
  uint32_t sectorsPerTrack;
  uint8_t mediaDescriptor;
  uint16_t bytesPerSector;
  uint16_t sectorsPerCluster;
  uint32_t totalSectors;
  uint32_t rootEntries;
};

// Rows 0 to 2: 720 KB, 1.44 MB and 21-sector floppies; rows 3 and 4: hard
// disks. Row 3 is a working row: each initialisation overwrites it with the
// geometry of the disk at hand (under the file-system semaphore).
inline constexpr int kFormatSizeCount = 5;
extern FormatSize M_FormatSizes[kFormatSizeCount];

class FormatReporter {
 public:
  virtual ~FormatReporter() = default;
  // Asked once before formatting; a non-zero answer cancels with it.
  virtual int Progress(int percent, int step) = 0;
};
