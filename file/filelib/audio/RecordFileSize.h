// RECORD FILE SIZE: where a recorded file is closed and the next begun. A
// volume reads the switch when it mounts.
#pragma once

// 0 the 2 GB limit of the file system, 1 8 MB.
extern int MORVU_maxFileSize;

inline constexpr unsigned long kSmallRecordFileSize = 0x800000UL;
