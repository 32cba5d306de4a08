// The runtime's calendar clock: local time of day, the real-time clock in
// seconds, the stamp that names each debug log, and the 16-bit time and date
// words of FAT directory entries. All class-wide, no state.
#pragma once

#include <ctime>

class RTXTime {
 public:
  // Bytes Time2Filename writes, terminating zero included.
  static constexpr int kFilenameSize = 24;

  // The local time now (from the platform's real-time clock).
  static void GetCurrentTime(tm* t);
  // The platform's real-time clock in seconds since 1970.
  static unsigned long RealTimeClock();
  // Sets the platform's real-time clock from a local time.
  static void SetCurrentTime(tm* t);

  // "YYYY MM DD Www hh_mm_ss" (e.g. "2026 12 14 Mon 03_20_05") into a buffer
  // of at least kFilenameSize bytes.
  static void Time2Filename(char* buffer);

  // FAT words; a null argument means now.
  static unsigned short GetDOSTime(tm* t);
  static unsigned short GetDOSDate(tm* t);
  // Date word in the high 16 bits, time word in the low 16 bits.
  static unsigned long GetDOSDateTime(tm* t);
  // The inverse of GetDOSDateTime; the fields it does not carry are zero.
  static void DOS2Time(unsigned long dosDateTime, tm* t);
  static void SetDOSDateTime(unsigned long dosDateTime);
};
